#pragma once
// The map picture of a place with its icons (CWndPosition children) on it. The picture is
// stretched over the whole window; without one the window is white. Tool tips: over an icon
// the container asks its owner for the text (sigToolTip, answered at once) and shows it.
// GUI thread only.

#include <emap/MarrowinExport.h>

#include <controls/CPicture.h>

#include <QRect>
#include <QString>
#include <QWidget>

class CWndPosition;

class MARROWIN_EXPORT CWndMapContainer : public QWidget {
    Q_OBJECT
public:
    explicit CWndMapContainer(QWidget* parent = nullptr);
    ~CWndMapContainer() override;

    // Loads the picture (with the picture holder's error box when the file cannot be opened);
    // the loaded flag becomes the result, 0 for an empty path. Non-zero width and height set
    // the drawing rectangle. Repaints.
    void m_S_LoadMap(const QString& path, int width, int height);

    CPicture m_objPicture;
    QRect m_rcDraw{0, 0, 640, 640};
    int vm_nLoaded = 0;   // the picture is drawn only while this is 1

signals:
    // Asks for the tool-tip text of `icon`; a directly connected owner writes `text`.
    void sigToolTip(CWndPosition* icon, QString* text);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

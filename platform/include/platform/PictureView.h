#pragma once
// The OpenGL picture view (the stand-in for a DirectDraw overlay): a child OpenGL widget over a
// rectangle of its window, a YV12 staging surface the caller copies each picture into, three
// luminance textures and a shader that converts (BT.601, limited range) and scales while
// drawing. GUI thread only. The caller links Qt6::OpenGLWidgets, whose widget this is.

#include <platform/DudPlatformExport.h>

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;

namespace dud::platform {

class DUDPLATFORM_EXPORT PictureView : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    // A surface for pictures of width x height (both even and above 0) for `window`, which the
    // view joins as a child on its first blit.
    PictureView(QWidget* window, int width, int height);
    ~PictureView() override;

    // The staging surface and its pitch (bytes of a Y row), or null when the OpenGL objects
    // have failed (no context, a shader that did not build, an error while drawing).
    uint8_t* lock(int& pitch);
    void unlock();
    // Shows `src` of the surface over `dest` (window coordinates) on the next paint.
    void blit(QRect src, QRect dest);
    // Leaves the window and goes: at once when it has not joined one, else from the event loop
    // (the window may be painting).
    void retire();
    // Marks the objects as failed, as a lost context does.
    void setLost() { lost_ = true; }
    bool lost() const { return lost_; }
    // True once a picture was drawn without an error: the objects have shown that they work.
    bool painted() const { return painted_; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGL();
    void place();
    void upload();

    QPointer<QWidget> window_;
    QRect dest_;
    bool placeQueued_ = false;
    bool retired_ = false;
    QMetaObject::Connection contextConnection_;
    int width_;
    int height_;
    std::vector<uint8_t> surface_;   // Y (pitch width), then V and U (pitch width / 2)
    QRect src_;
    bool dirty_ = false;             // the surface changed since the last upload
    bool lost_ = false;
    bool painted_ = false;
    bool texturesMade_ = false;
    unsigned int tex_[3] = {};       // Y, U, V
    std::unique_ptr<QOpenGLShaderProgram> program_;
};

} // namespace dud::platform

#pragma once
// The OpenGL objects of a renderer: a child OpenGL widget over the destination rectangle, a
// YV12 staging surface the renderer copies each picture into, three luminance textures and a
// shader that converts (BT.601, limited range) and scales while drawing. GUI thread only.

#include <common/TundrelExport.h>
#include <common/WinRecords.h>

#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class QOpenGLShaderProgram;

class TUNDREL_EXPORT CRenderGLView : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    // A surface for pictures of width x height (both even and above 0) for `window`, which the
    // view joins as a child on its first blit.
    CRenderGLView(QWidget* window, int32_t width, int32_t height);
    ~CRenderGLView() override;

    // The staging surface and its pitch (bytes of a Y row), or null when the OpenGL objects
    // have failed (no context, a shader that did not build, an error while drawing).
    uint8_t* m_F_p_Lock(int32_t& pitch);
    void m_S_Unlock();
    // Shows `src` of the surface over `dest` (window coordinates) on the next paint.
    void m_S_Blit(RECT src, RECT dest);
    // Marks the objects as failed, as a lost context does.
    void m_S_SetLost() { vm_bLost = true; }
    bool m_F_b_Lost() const { return vm_bLost; }

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void m_S_ReleaseGL();
    void m_S_Place();
    void m_S_Upload();

    QPointer<QWidget> pm_pWindow;
    QRect m_rcDest;
    bool vm_bPlaceQueued = false;
    QMetaObject::Connection m_connContext;
    int32_t vm_nWidth;
    int32_t vm_nHeight;
    std::vector<uint8_t> m_vSurface;   // Y (pitch width), then V and U (pitch width / 2)
    RECT m_rcSrc;
    bool vm_bDirty = false;            // the surface changed since the last upload
    bool vm_bLost = false;
    bool vm_bTexturesMade = false;
    unsigned int m_nTex[3] = {};       // Y, U, V
    std::unique_ptr<QOpenGLShaderProgram> pm_pProgram;
};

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
#include <string>
#include <string_view>
#include <vector>

class QOpenGLShaderProgram;

namespace dud::platform {

// The one rule for how a process draws its pictures: through PictureView (OpenGL) or with the
// painter. The environment's DUD_RENDER_PATH ("opengl" or "painter") forces a path; otherwise
// OpenGL is taken only from a hardware renderer. A software one (Mesa's llvmpipe under Xvfb, on
// virtual machines, remote desktops and thin clients) rasterises every picture and composes every
// window with OpenGL children on the CPU, many times what the painter costs. Platforms without
// OpenGL widgets (offscreen, minimal) always get the painter. GUI thread; the renderer is probed
// once, the environment read at every call.
enum class PicturePath { OpenGL, Painter };
DUDPLATFORM_EXPORT PicturePath picturePath();

// What the probe found of the OpenGL this process gets.
struct OpenGLRenderer {
    bool created = false;     // a context could be made
    bool context = false;     // ... and made current
    std::string name;         // its GL_RENDERER ("" when it gave none)
    bool version = false;     // it gave its GL_VERSION
    int maxTexture = 0;       // its GL_MAX_TEXTURE_SIZE
    bool shaders = false;     // shader programs
    int accelerated = -1;     // what the driver says of hardware acceleration: 1, 0, or -1 unknown
    bool software = false;
};
DUDPLATFORM_EXPORT const OpenGLRenderer& openGLRenderer();
// A software rasteriser: the driver says it is not accelerated, or it gives a software renderer's name.
DUDPLATFORM_EXPORT bool softwareRenderer(std::string_view name, int accelerated);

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

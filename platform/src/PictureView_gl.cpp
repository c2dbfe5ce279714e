/*
 * Shows pictures through OpenGL, and decides whether OpenGL or the painter should do it. A caller
 * fills the plane buffer between lock() and unlock(), then blit() notes the rectangles and asks
 * for a repaint; paintGL() uploads the planes if they changed and draws one quad, whose shader
 * turns them into RGB. Joining the window and moving go through a queued place(). A shader or draw
 * error sets lost_, after which lock() returns null and nothing is drawn. The renderer is probed
 * once per process, and picturePath() combines that result with an environment variable.
 */
#include <platform/PictureView.h>

#include <platform/Debug.h>

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QtGui/qopenglcontext_platform.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

const char* const kVertexShader = R"(
attribute vec2 aPos;
attribute vec2 aTex;
varying vec2 vTex;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vTex = aTex;
}
)";

// BT.601 limited range, the same formula as the colour converters.
const char* const kFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D texY;
uniform sampler2D texU;
uniform sampler2D texV;
varying vec2 vTex;
void main() {
    float y = 1.164383 * (texture2D(texY, vTex).r - 0.0627451);
    float u = texture2D(texU, vTex).r - 0.5019608;
    float v = texture2D(texV, vTex).r - 0.5019608;
    gl_FragColor = vec4(clamp(y + 1.596027 * v, 0.0, 1.0),
                        clamp(y - 0.391762 * u - 0.812968 * v, 0.0, 1.0),
                        clamp(y + 2.017232 * u, 0.0, 1.0), 1.0);
}
)";

// GLX_MESA_query_renderer: whether the current context's renderer is hardware accelerated.
constexpr int kGlxRendererAcceleratedMesa = 0x8186;
using QueryRendererInteger = int (*)(int attribute, unsigned int* value);

// tolower needs a value in the unsigned char range, so the lambda takes each character as one; a
// negative char would be undefined.
std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Makes a throwaway context on an offscreen surface and fills the result step by step, so an early
// return shows how far it got: created first, then context. The offscreen and minimal platforms,
// or no platform name yet, end it before a context is tried.
dud::platform::OpenGLRenderer probeRenderer() {
    dud::platform::OpenGLRenderer found;
    const QString platform = QGuiApplication::platformName();
    if (platform.isEmpty() || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return found;
    QOpenGLContext context;
    if (!context.create() || !context.isValid())
        return found;
    found.created = true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return found;
    found.context = true;
    QOpenGLFunctions* gl = context.functions();
    const auto* renderer = reinterpret_cast<const char*>(gl->glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(gl->glGetString(GL_VERSION));
    // glGetString may give null, which a std::string cannot be built from.
    found.name = renderer ? renderer : "";
    found.version = version != nullptr;
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &found.maxTexture);
    found.shaders = QOpenGLShaderProgram::hasOpenGLShaderPrograms(&context);
    // Every Mesa driver answers the renderer query over GLX; other vendors may not have it.
#if QT_CONFIG(xcb_glx_plugin)
    if (version && std::string_view(version).find("Mesa") != std::string_view::npos &&
        context.nativeInterface<QNativeInterface::QGLXContext>()) {
        // The function belongs to an extension, so it is looked up by name at run time. When the
        // lookup or the query fails, accelerated keeps its default and the renderer's name has to
        // decide.
        if (auto query = reinterpret_cast<QueryRendererInteger>(
                context.getProcAddress("glXQueryCurrentRendererIntegerMESA"))) {
            unsigned int value = 0;
            if (query(kGlxRendererAcceleratedMesa, &value))
                found.accelerated = value != 0 ? 1 : 0;
        }
    }
#endif
    context.doneCurrent();
    found.software = dud::platform::softwareRenderer(found.name, found.accelerated);
    return found;
}

} // namespace

namespace dud::platform {

// An accelerated value of 0 settles it; with any other value the name is still searched, so
// "llvmpipe" counts as software even if the driver said otherwise.
bool softwareRenderer(std::string_view name, int accelerated) {
    if (accelerated == 0)
        return true;
    const std::string n = lowered(name);
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader",
                                 "microsoft basic render", "gdi generic"}) {
        if (n.find(software) != std::string::npos)
            return true;
    }
    return false;
}

const OpenGLRenderer& openGLRenderer() {
    // The static is set up once, under the language's own lock, so the probe and its log line
    // happen a single time. A first call made before the application object exists fixes that
    // early answer for the whole run.
    static const OpenGLRenderer found = [] {
        OpenGLRenderer r = probeRenderer();
        debugLine("PictureView: OpenGL renderer \"" + r.name + "\"" +
                  (r.context ? (r.software ? ", software" : ", hardware") : " (no context)") + " on platform " +
                  QGuiApplication::platformName().toStdString());
        return r;
    }();
    return found;
}

PicturePath picturePath() {
    const char* forced = std::getenv("DUD_RENDER_PATH");
    const std::string choice = forced ? lowered(forced) : std::string();
    // Tested before the probe, so that forcing the painter creates no OpenGL context at all.
    if (choice == "painter")
        return PicturePath::Painter;
    const OpenGLRenderer& r = openGLRenderer();
    if (!r.context)
        return PicturePath::Painter;
    // Forcing OpenGL overrides the software check but not a missing context. Any other value of
    // the variable acts as if it were unset.
    if (choice == "opengl")
        return PicturePath::OpenGL;
    return r.software ? PicturePath::Painter : PicturePath::OpenGL;
}

// Starts without a parent; place() joins it to the window later. The buffer holds one full plane
// and two quarter planes: 640 by 480 takes 307200 * 3 / 2 = 460800 bytes.
PictureView::PictureView(QWidget* window, int width, int height)
    : QOpenGLWidget(nullptr),
      window_(window),
      width_(width),
      height_(height),
      surface_(size_t(width) * size_t(height) * 3 / 2),
      src_(0, 0, width, height) {
    // The owner widget keeps its mouse: the picture is only a surface.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PictureView::~PictureView() {
    // The base's destructor ends the context; this part is gone by then.
    disconnect(contextConnection_);
    // OpenGL objects can only be deleted while their context is current; without a valid context
    // there is nothing to release through.
    if (context() && context()->isValid()) {
        makeCurrent();
        releaseGL();
        doneCurrent();
    }
}

// The context must be current. Running it twice does no harm, since the flag and the reset pointer
// leave nothing for the second call.
void PictureView::releaseGL() {
    if (texturesMade_) {
        glDeleteTextures(3, tex_);
        texturesMade_ = false;
    }
    program_.reset();
}

// Gives the first row of the Y plane; rows follow each other without padding. On null, pitch is
// not set. Before the first show there is no context yet, and the buffer can already be filled.
uint8_t* PictureView::lock(int& pitch) {
    if (lost_ || (context() && !context()->isValid()))
        return nullptr;
    pitch = width_;
    return surface_.data();
}

void PictureView::unlock() {
    // Only a mark: the upload waits for paintGL(), where the context is current.
    dirty_ = true;
}

void PictureView::blit(QRect src, QRect target) {
    src_ = src;
    const bool placed = parentWidget() == window_.data() && geometry() == target && isVisible();
    if (!placed && !placeQueued_) {
        // Called while the window paints: joining it or moving must wait until the paint is over.
        placeQueued_ = true;
        // One queued call is enough for several blits, because place() reads dest_ when it runs
        // and so takes the latest target.
        QMetaObject::invokeMethod(this, [this] { place(); }, Qt::QueuedConnection);
    }
    dest_ = target;
    update();
}

// The caller must not use the pointer afterwards. With a parent the deletion waits for the event
// loop, and retired_ keeps a place() that is still queued from showing the view again.
void PictureView::retire() {
    retired_ = true;
    if (!parentWidget()) {
        delete this;
        return;
    }
    deleteLater();
}

void PictureView::place() {
    // Cleared before the early return, so that a later blit() can queue again.
    placeQueued_ = false;
    QWidget* window = window_.data();
    if (!window || retired_)
        return;
    if (parentWidget() != window) {
        setParent(window);
        // The picture is the window's own drawing: the window's other children (text windows
        // over the picture) stay above it.
        lower();
    }
    setGeometry(dest_);
    // setParent() hides a widget, so it has to be shown again after joining.
    show();
    update();
}

void PictureView::initializeGL() {
    initializeOpenGLFunctions();
    // A new context (first show, or a move to another top-level window) needs new objects.
    texturesMade_ = false;
    disconnect(contextConnection_);
    // Releases the textures and program while the old context can still be made current;
    // afterwards their names would mean nothing.
    contextConnection_ = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        releaseGL();
        doneCurrent();
    });
    // Kept local until it has linked, so a failed build never reaches program_.
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
        !program->link()) {
        debugLine("CRender: shader err=" + program->log().toStdString());
        lost_ = true;
        return;
    }
    program_ = std::move(program);
    glGenTextures(3, tex_);
    for (unsigned int tex : tex_) {
        glBindTexture(GL_TEXTURE_2D, tex);
        // The default minifying filter expects mipmaps, which are never uploaded; without this the
        // textures would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Clamping keeps linear filtering from mixing in the opposite edge at the picture's
        // border.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    texturesMade_ = true;
    dirty_ = true;   // textures get their size on the first upload
}

void PictureView::upload() {
    // Rows are packed tightly. With the default alignment of 4, a chroma row of 90 bytes would be
    // read as 92 and the picture would slant.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int w = width_, h = height_;
    const uint8_t* y = surface_.data();
    // V lies before U in the buffer: for 640 by 480, V starts at 307200 and U at 384000. The table
    // below puts them back in Y, U, V order, which paintGL() relies on when it binds tex_ to units
    // 0 to 2.
    const uint8_t* v = y + size_t(w) * size_t(h);
    const uint8_t* u = v + size_t(w / 2) * size_t(h / 2);
    const struct { unsigned int tex; int w, h; const uint8_t* bits; } planes[3] = {
        {tex_[0], w, h, y}, {tex_[1], w / 2, h / 2, u}, {tex_[2], w / 2, h / 2, v}};
    for (const auto& p : planes) {
        glBindTexture(GL_TEXTURE_2D, p.tex);
        // A luminance texture returns its byte in the red channel, which is what the shader
        // samples.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, p.w, p.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.bits);
    }
    dirty_ = false;
}

void PictureView::paintGL() {
    if (lost_ || !program_ || !texturesMade_)
        return;
    if (dirty_)
        upload();
    // The source rectangle as fractions of the picture: x 160 and width 320 out of 640 give 0.25
    // to 0.75.
    const float l = float(src_.x()) / float(width_);
    const float r = float(src_.x() + src_.width()) / float(width_);
    const float t = float(src_.y()) / float(height_);
    const float b = float(src_.y() + src_.height()) / float(height_);
    // Texture row 0 is the picture's top row, drawn at the top of the viewport.
    const GLfloat pos[] = {-1.f, 1.f, 1.f, 1.f, -1.f, -1.f, 1.f, -1.f};
    // Same corner order as pos: top left, top right, bottom left, bottom right, as a triangle
    // strip needs.
    const GLfloat tex[] = {l, t, r, t, l, b, r, b};
    program_->bind();
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, tex_[i]);
    }
    program_->setUniformValue("texY", 0);
    program_->setUniformValue("texU", 1);
    program_->setUniformValue("texV", 2);
    program_->enableAttributeArray("aPos");
    program_->enableAttributeArray("aTex");
    // These calls pass plain pointers, so pos and tex must live until glDrawArrays() has read
    // them.
    program_->setAttributeArray("aPos", pos, 2);
    program_->setAttributeArray("aTex", tex, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray("aPos");
    program_->disableAttributeArray("aTex");
    program_->release();
    glActiveTexture(GL_TEXTURE0);
    // Also picks up an error left by the upload. lost_ then stays set, even when initializeGL()
    // runs for a new context.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        debugLine("CRender: draw err=" + std::to_string(unsigned(error)));
        lost_ = true;
        return;
    }
    painted_ = true;
}

} // namespace dud::platform

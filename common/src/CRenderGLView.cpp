#include "CRenderGLView.h"

#include <common/CSFunc.h>

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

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

} // namespace

CRenderGLView::CRenderGLView(QWidget* window, int32_t width, int32_t height)
    : QOpenGLWidget(nullptr),
      pm_pWindow(window),
      vm_nWidth(width),
      vm_nHeight(height),
      m_vSurface(size_t(width) * size_t(height) * 3 / 2) {
    // The owner widget keeps its mouse: the picture is only a surface.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rcSrc = RECT{0, 0, width, height};
}

CRenderGLView::~CRenderGLView() {
    // The base's destructor ends the context; this part is gone by then.
    disconnect(m_connContext);
    if (context() && context()->isValid()) {
        makeCurrent();
        m_S_ReleaseGL();
        doneCurrent();
    }
}

void CRenderGLView::m_S_ReleaseGL() {
    if (vm_bTexturesMade) {
        glDeleteTextures(3, m_nTex);
        vm_bTexturesMade = false;
    }
    pm_pProgram.reset();
}

uint8_t* CRenderGLView::m_F_p_Lock(int32_t& pitch) {
    if (vm_bLost || (context() && !context()->isValid()))
        return nullptr;
    pitch = vm_nWidth;
    return m_vSurface.data();
}

void CRenderGLView::m_S_Unlock() {
    vm_bDirty = true;
}

void CRenderGLView::m_S_Blit(RECT src, RECT dest) {
    m_rcSrc = src;
    const QRect target(dest.left, dest.top, dest.width(), dest.height());
    const bool placed = parentWidget() == pm_pWindow.data() && geometry() == target && isVisible();
    if (!placed && !vm_bPlaceQueued) {
        // Called while the window paints: joining it or moving must wait until the paint is over.
        vm_bPlaceQueued = true;
        QMetaObject::invokeMethod(this, [this] { m_S_Place(); }, Qt::QueuedConnection);
    }
    m_rcDest = target;
    update();
}

void CRenderGLView::m_S_Place() {
    vm_bPlaceQueued = false;
    QWidget* window = pm_pWindow.data();
    if (!window)
        return;
    if (parentWidget() != window)
        setParent(window);
    setGeometry(m_rcDest);
    show();
    update();
}

void CRenderGLView::initializeGL() {
    initializeOpenGLFunctions();
    // A new context (first show, or a move to another top-level window) needs new objects.
    vm_bTexturesMade = false;
    disconnect(m_connContext);
    m_connContext = connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        m_S_ReleaseGL();
        doneCurrent();
    });
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader) ||
        !program->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader) ||
        !program->link()) {
        CSFunc::s_S_Debug("CRender: shader err=%s", qPrintable(program->log()));
        vm_bLost = true;
        return;
    }
    pm_pProgram = std::move(program);
    glGenTextures(3, m_nTex);
    for (unsigned int tex : m_nTex) {
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    vm_bTexturesMade = true;
    vm_bDirty = true;   // textures get their size on the first upload
}

void CRenderGLView::m_S_Upload() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int32_t w = vm_nWidth, h = vm_nHeight;
    const uint8_t* y = m_vSurface.data();
    const uint8_t* v = y + size_t(w) * size_t(h);
    const uint8_t* u = v + size_t(w / 2) * size_t(h / 2);
    const struct { unsigned int tex; int32_t w, h; const uint8_t* bits; } planes[3] = {
        {m_nTex[0], w, h, y}, {m_nTex[1], w / 2, h / 2, u}, {m_nTex[2], w / 2, h / 2, v}};
    for (const auto& p : planes) {
        glBindTexture(GL_TEXTURE_2D, p.tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, p.w, p.h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, p.bits);
    }
    vm_bDirty = false;
}

void CRenderGLView::paintGL() {
    if (vm_bLost || !pm_pProgram || !vm_bTexturesMade)
        return;
    if (vm_bDirty)
        m_S_Upload();
    const float l = float(m_rcSrc.left) / float(vm_nWidth);
    const float r = float(m_rcSrc.right) / float(vm_nWidth);
    const float t = float(m_rcSrc.top) / float(vm_nHeight);
    const float b = float(m_rcSrc.bottom) / float(vm_nHeight);
    // Texture row 0 is the picture's top row, drawn at the top of the viewport.
    const GLfloat pos[] = {-1.f, 1.f, 1.f, 1.f, -1.f, -1.f, 1.f, -1.f};
    const GLfloat tex[] = {l, t, r, t, l, b, r, b};
    pm_pProgram->bind();
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, m_nTex[i]);
    }
    pm_pProgram->setUniformValue("texY", 0);
    pm_pProgram->setUniformValue("texU", 1);
    pm_pProgram->setUniformValue("texV", 2);
    pm_pProgram->enableAttributeArray("aPos");
    pm_pProgram->enableAttributeArray("aTex");
    pm_pProgram->setAttributeArray("aPos", pos, 2);
    pm_pProgram->setAttributeArray("aTex", tex, 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    pm_pProgram->disableAttributeArray("aPos");
    pm_pProgram->disableAttributeArray("aTex");
    pm_pProgram->release();
    glActiveTexture(GL_TEXTURE0);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        CSFunc::s_S_Debug("CRender: draw err=%u", unsigned(error));
        vm_bLost = true;
    }
}

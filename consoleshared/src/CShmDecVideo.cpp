#include <consoleshared/CShmDecVideo.h>

#include "ShmAtomic.h"

#include <cstdio>
#include <cstring>

using namespace dud::consoleshared::internal;

CShmDecVideo::st_VideoDecInfo* CShmDecVideo::m_F_p_Bound() const {
    return pm_stVideoDecInfo && pm_stVideoDecInfo == m_F_p_GetView() ? pm_stVideoDecInfo : nullptr;
}

int CShmDecVideo::m_F_n_Init(const std::string& name, int pictureBytes, bool create) {
    pm_stVideoDecInfo = nullptr;
    vm_nPictureBytes = 0;
    if (pictureBytes <= 0 || pictureBytes > INT32_MAX - vs_nRecordSpare ||
        !m_F_n_OpenShareMem(name, pictureBytes + vs_nRecordSpare, create))
        return 0;
    pm_stVideoDecInfo = static_cast<st_VideoDecInfo*>(m_F_p_GetView());
    vm_nPictureBytes = pictureBytes;
    if (create)
        m_S_ResetBuf();
    return 1;
}

CShmDecVideo::st_VideoDecInfo* CShmDecVideo::m_F_p_GetWriteData() const { return m_F_p_Bound(); }

CShmDecVideo::st_VideoDecInfo* CShmDecVideo::m_F_p_GetReadData() const {
    st_VideoDecInfo* p = m_F_p_Bound();
    if (!p)
        return nullptr;
    // The decoder may rewrite the header meanwhile: read through its reader, once.
    const st_BitmapInfoHeader b = s_F_st_HeaderOf(*p);
    const auto room = static_cast<int64_t>(vm_nPictureBytes);
    const int64_t w = b.biWidth, h = b.biHeight;
    // A YV12 picture of w x h needs w * h * 3 / 2 bytes; whatever the header claims must fit.
    if (w < 0 || h < 0 || w > room || h > room || w * h * 3 / 2 > room || b.biSizeImage > room)
        return nullptr;
    return p;
}

uint8_t* CShmDecVideo::m_F_p_GetPixels() const {
    st_VideoDecInfo* p = m_F_p_Bound();
    return p ? reinterpret_cast<uint8_t*>(p) + sizeof(st_VideoDecInfo) : nullptr;
}

void CShmDecVideo::m_S_PublishFrameTime(uint64_t frameTime) {
    if (st_VideoDecInfo* p = m_F_p_Bound())
        s_S_PublishFrameTime(*p, frameTime);
}

uint64_t CShmDecVideo::m_F_n_GetFrameTime() const {
    st_VideoDecInfo* p = m_F_p_Bound();
    return p ? s_F_n_FrameTimeOf(*p) : 0;
}

void CShmDecVideo::s_S_PublishFrameTime(st_VideoDecInfo& record, uint64_t frameTime) {
    storeRelease(&record.nFrameTime, frameTime);
}

uint64_t CShmDecVideo::s_F_n_FrameTimeOf(const st_VideoDecInfo& record) { return loadAcquire(&record.nFrameTime); }

namespace {

// Applies op(to.field, from.field) to every field of the two headers.
template <typename To, typename From, typename Op>
void fieldByField(To& to, From& from, Op op) {
    op(to.biSize, from.biSize);
    op(to.biWidth, from.biWidth);
    op(to.biHeight, from.biHeight);
    op(to.biPlanes, from.biPlanes);
    op(to.biBitCount, from.biBitCount);
    op(to.biCompression, from.biCompression);
    op(to.biSizeImage, from.biSizeImage);
    op(to.biXPelsPerMeter, from.biXPelsPerMeter);
    op(to.biYPelsPerMeter, from.biYPelsPerMeter);
    op(to.biClrUsed, from.biClrUsed);
    op(to.biClrImportant, from.biClrImportant);
}

} // namespace

void CShmDecVideo::s_S_WriteHeader(st_VideoDecInfo& record, const st_BitmapInfoHeader& header) {
    fieldByField(record.stBmpInfo, header, [](auto& to, const auto& from) { storeRelaxed(&to, from); });
}

CShmDecVideo::st_BitmapInfoHeader CShmDecVideo::s_F_st_HeaderOf(const st_VideoDecInfo& record) {
    st_BitmapInfoHeader header;
    fieldByField(header, record.stBmpInfo, [](auto& to, const auto& from) { to = loadRelaxed(&from); });
    return header;
}

CShmDecVideo_DUD::CShmDecVideo_DUD(int recorder, int camera, int stream, bool create) {
    if (recorder != -1)
        m_S_Init(recorder, camera, stream, create);
}

void CShmDecVideo_DUD::m_S_Init(int recorder, int camera, int stream, bool create) {
    char name[64];
    std::snprintf(name, sizeof(name), "DUD_VDEC_%03d%03d%01d", recorder, camera, stream);
    m_F_n_Init(name, stream != 0 ? vs_nPictureSize_Sec : vs_nPictureSize_Main, create);
}

void CShmDecVideo_DUD::m_S_ResetBuf() {
    st_VideoDecInfo* p = m_F_p_Bound();
    if (!p)
        return;
    s_S_PublishFrameTime(*p, 0);
    m_S_ZeroMem();
    st_BitmapInfoHeader header {};
    header.biSize = sizeof(st_BitmapInfoHeader);
    header.biPlanes = 1;
    header.biBitCount = 12;
    header.biCompression = vs_nFourccYV12;
    s_S_WriteHeader(*p, header);
}

void CShmDecVideo_DUD::m_S_DeleteSelf(CShmDecVideo** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

void CShmDecVideo_DUD::m_S_DeleteSelf(CShmDecVideo_DUD** pp) {
    if (pp)
        *pp = nullptr;
    m_S_CloseSM();
    delete this;
}

#include <consoleshared/CShmDecVideo.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    // A gate only: the readers take the header again with the picture, through m_F_o_Live.
    const st_BitmapInfoHeader b = s_F_st_WrittenHeader(*p);
    const bool nothingYet = b.biWidth == 0 && b.biHeight == 0 && b.biSizeImage == 0;
    return nothingYet || dud::common::fittingPictureBytes(b, size_t(vm_nPictureBytes)) > 0 ? p : nullptr;
}

dud::common::LivePicture CShmDecVideo::m_F_o_Live() const { return s_F_o_Live(m_F_p_Bound(), vm_nPictureBytes); }

uint8_t* CShmDecVideo::m_F_p_GetPixels() const {
    st_VideoDecInfo* p = m_F_p_Bound();
    return p ? reinterpret_cast<uint8_t*>(p) + sizeof(st_VideoDecInfo) : nullptr;
}

void CShmDecVideo::m_S_BeginPicture() {
    if (st_VideoDecInfo* p = m_F_p_Bound())
        s_S_BeginPicture(*p);
}

void CShmDecVideo::m_S_PublishFrameTime(uint64_t frameTime) {
    if (st_VideoDecInfo* p = m_F_p_Bound())
        s_S_PublishFrameTime(*p, frameTime);
}

uint64_t CShmDecVideo::m_F_n_GetFrameTime() const { return m_F_o_Live().frameTime(); }

dud::common::LivePicture CShmDecVideo::s_F_o_Live(st_VideoDecInfo* record, int pixelBytes) {
    return dud::common::LivePicture::ofRecord(record, size_t(std::max(pixelBytes, 0)));
}

void CShmDecVideo::s_S_BeginPicture(st_VideoDecInfo& record) { s_F_o_Live(&record, 0).beginRewrite(); }

void CShmDecVideo::s_S_PublishFrameTime(st_VideoDecInfo& record, uint64_t frameTime) {
    s_F_o_Live(&record, 0).publish(frameTime);
}

uint64_t CShmDecVideo::s_F_n_FrameTimeOf(const st_VideoDecInfo& record) {
    return s_F_o_Live(const_cast<st_VideoDecInfo*>(&record), 0).frameTime();
}

void CShmDecVideo::s_S_WriteHeader(st_VideoDecInfo& record, const st_BitmapInfoHeader& header) {
    s_F_o_Live(&record, 0).writeHeader(header);
}

CShmDecVideo::st_BitmapInfoHeader CShmDecVideo::s_F_st_WrittenHeader(const st_VideoDecInfo& record) {
    return s_F_o_Live(const_cast<st_VideoDecInfo*>(&record), 0).writtenHeader();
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
    s_S_BeginPicture(*p);   // cleared first: no reader takes the zeroed bytes for the last picture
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

#include <common/CFileRW.h>

#include <QString>

using dud::platform::BinaryFile;

CFileRW::CFileRW(const char* name, int type) {
    if (name && *name)
        m_F_n_Open(name, type);
}

int CFileRW::m_F_n_Open(const char* name, int type) {
    m_S_Close();
    m_bWritable = (type == emVal_ReadWrite || type == emVal_CreateAlways || type == emVal_OpenAlways);
    if (!name || !*name)
        return 0;
    BinaryFile::Mode mode = BinaryFile::Mode::ReadOnly;
    switch (type) {
    case emVal_ReadWrite: mode = BinaryFile::Mode::ReadWriteExisting; break;
    case emVal_CreateAlways: mode = BinaryFile::Mode::ReadWriteEmptied; break;
    case emVal_OpenAlways: mode = BinaryFile::Mode::ReadWriteKept; break;
    default: break;
    }
    return m_objFile.open(name, mode) ? 1 : 0;
}

int CFileRW::m_F_n_Open(std::u16string_view name, int type) {
    const std::string utf8 =
        QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).toStdString();
    return m_F_n_Open(utf8.c_str(), type);
}

void CFileRW::m_S_Close() { m_objFile.close(); }

void CFileRW::m_S_Write(const void* data, uint32_t count) {
    if (m_bWritable && count > 0 && data)
        m_objFile.write(data, count);
}

uint32_t CFileRW::m_F_n_Read(void* buffer, uint32_t count) {
    if (!m_objFile.isOpen())
        return 0xFFFFFFFFu;
    if (!buffer || count == 0)
        return 0;
    const int64_t n = m_objFile.read(buffer, count);
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

uint64_t CFileRW::m_F_n_Seek(int64_t offset, int origin) {
    const int64_t pos = m_objFile.seek(offset, origin);
    return pos < 0 ? 0xFFFFFFFFull : static_cast<uint64_t>(pos);
}

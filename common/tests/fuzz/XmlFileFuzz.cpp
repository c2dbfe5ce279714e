// The XML document object over an arbitrary file: it loads or refuses without reading outside its
// bytes, and a document it loads writes out as text that loads again.
#include <common/CXmlObj.h>

#include <testsupport/ScratchFolder.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const dud::test::ScratchFolder folder("XmlFileFuzz");
    const std::string path = folder.path() + "/input.xml";
    dud::test::ScratchFolder::write(path, data, size);
    CXmlObj file;
    if (!file.m_F_b_LoadXMLFile(path)) {
        if (file.m_F_b_IsOpen() || !file.m_F_s_GetXML().empty())
            std::abort();
        return 0;
    }
    const std::string text = file.m_F_s_GetXML();
    CXmlObj again;
    if (!again.m_F_b_LoadXML(text))
        std::abort();
    return 0;
}

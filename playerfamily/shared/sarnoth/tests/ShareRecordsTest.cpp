/*
 * Opens the shared records through their binders and checks the mapping names, the result codes
 * and what an open does to memory that is already in use. Binders of one type with the same index
 * reach the same memory, so the tests often change a record through one binder and look at it
 * through another. An open puts the fixed header fields back but leaves the payload alone, which
 * lets a second process join without disturbing the data.
 */
#include <sarnoth/CShareMemBinders.h>

#include <platform/SharedMemory.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace MyLib;

TEST(ShareRecords, BindersUseTheirNamesAndSizes) {
    // Holds copies, since each name is asked of a temporary binder.
    struct Case {
        std::string name;
        std::string expected;
    };
    // The index is padded to three characters but not cut: 5 gives 005, 1234 stays whole, and in
    // -01 the minus sign takes one of the three places.
    for (const Case& c : {Case {CShareMemCamInfo().m_F_s_MappingName(5), "CAM_INFO005"},
                          Case {CShareMemCamVideoDataDec().m_F_s_MappingName(64), "VD064"},
                          Case {CShareMemCamVideoDataEnc().m_F_s_MappingName(1), "VE001"},
                          Case {CShareMemAudioDataEnc().m_F_s_MappingName(2), "AE002"},
                          Case {CShareMemCamText().m_F_s_MappingName(3), "T003"},
                          Case {CShareMemPBCamInfo().m_F_s_MappingName(16), "PB_INFO016"},
                          Case {CShareMemPBCamVideoDataDec().m_F_s_MappingName(1234), "VP1234"},
                          Case {CShareMemPBCamText().m_F_s_MappingName(0), "PT000"},
                          Case {CShareMemBMP().m_F_s_MappingName(6), "BMP_006"},
                          Case {CShareMemPBCamVideoDataDec().m_F_s_MappingName(-1), "VP-01"}})
        EXPECT_EQ(c.name, c.expected);
    EXPECT_EQ(CShareMemCamVideoDataEnc().m_F_n_GetIndex(), -1);

    CShareMemAudioDataDec audio;
    ASSERT_EQ(audio.m_F_n_Init(true), 1);
    EXPECT_EQ(audio.m_F_n_GetMemSize(), 16032);
    // This record has no index, so its name is the bare prefix and there is one per name scope.
    EXPECT_TRUE(dud::platform::SharedMemory::exists("AD"));
    CShareMemWdt wdt;
    ASSERT_EQ(wdt.m_F_n_Init(true), 1);
    EXPECT_EQ(wdt.m_F_s_GetName(), "SW_WDT");
}

TEST(ShareRecords, ANegativeIndexOpensTheMinusNameButReportsZero) {
    CShareMemPBCamText text;
    // The 0 doesn't mean that nothing was opened: the mapping exists afterwards, as the next line
    // shows.
    EXPECT_EQ(text.m_F_n_Init(-1, true), 0);
    EXPECT_TRUE(dud::platform::SharedMemory::exists("PT-01"));
    EXPECT_EQ(text.m_F_n_GetIndex(), 0);
    ASSERT_EQ(text.m_F_n_Init(4, true), 1);
    EXPECT_EQ(text.m_F_n_GetIndex(), 4);
    EXPECT_EQ(text.m_F_n_Init(-2, true), 0);
    EXPECT_EQ(text.m_F_n_GetIndex(), 4);   // no index kept
}

TEST(ShareRecords, EveryOpenRewritesTheHeaderWhileDataStay) {
    CShareMemPBCamVideoDataDec first;
    ASSERT_EQ(first.m_F_n_Init(2, true), 1);
    VIDEO_D_S* picture = first.m_F_p_GetData();
    EXPECT_EQ(picture->Bih.biSize, 40u);
    // YV12 takes 12 bits per pixel: 8 for brightness and two colour planes at a quarter of the
    // size, 2 bits each.
    EXPECT_EQ(picture->Bih.biBitCount, 12);
    // The field is a number that holds four characters; comparing its bytes avoids spelling out
    // the byte order.
    EXPECT_EQ(std::memcmp(&picture->Bih.biCompression, "YV12", 4), 0);
    // Spoils the two fields that an open restores and marks three that it must keep, so that the
    // second binder's Init shows the difference.
    picture->Bih.biBitCount = 24;
    picture->Bih.biCompression = 0;
    picture->Bih.biWidth = 640;
    picture->Time = 77;
    picture->Pixels[1000] = 0xAB;

    CShareMemPBCamVideoDataDec second;
    ASSERT_EQ(second.m_F_n_Init(2, false), 1);
    EXPECT_EQ(picture->Bih.biBitCount, 12);
    EXPECT_EQ(std::memcmp(&picture->Bih.biCompression, "YV12", 4), 0);
    EXPECT_EQ(picture->Bih.biWidth, 640);
    EXPECT_EQ(picture->Time, 77u);
    EXPECT_EQ(second.m_F_p_GetData()->Pixels[1000], 0xAB);

    CShareMemAudioDataDec audio;
    ASSERT_EQ(audio.m_F_n_Init(true), 1);
    audio.m_F_p_GetData()->Format.nSamplesPerSec = 1;
    audio.m_F_p_GetData()->Data[5] = 9;
    CShareMemAudioDataDec audio2;
    ASSERT_EQ(audio2.m_F_n_Init(false), 1);
    EXPECT_EQ(audio.m_F_p_GetData()->Format.nSamplesPerSec, 8000u);
    // 8000 samples of 2 bytes each make 16,000 bytes a second.
    EXPECT_EQ(audio.m_F_p_GetData()->Format.nAvgBytesPerSec, 16000u);
    EXPECT_EQ(audio.m_F_p_GetData()->Format.wBitsPerSample, 16);
    EXPECT_EQ(audio.m_F_p_GetData()->Data[5], 9);

    CShareMemBMP bmp;
    ASSERT_EQ(bmp.m_F_n_Init(6, true), 1);
    // For this record only the compression is put back to 0; the bit count of 24 survives, unlike
    // in the video record above.
    bmp.m_F_p_GetData()->Bih.biCompression = 3;
    bmp.m_F_p_GetData()->Bih.biBitCount = 24;
    CShareMemBMP bmp2;
    ASSERT_EQ(bmp2.m_F_n_Init(6, false), 1);
    EXPECT_EQ(bmp.m_F_p_GetData()->Bih.biCompression, 0u);
    EXPECT_EQ(bmp.m_F_p_GetData()->Bih.biBitCount, 24);
}

TEST(ShareRecords, SmallerMappingsAndSlashNamesAreRefused) {
    dud::platform::SharedMemory small;
    // Takes the record's name first with only 100 bytes. Init must refuse it, as the record would
    // reach past the end of the mapping.
    ASSERT_EQ(small.open("CAM_INFO007", 100, true), dud::platform::SharedMemory::Result::Created);
    CShareMemCamInfo info;
    EXPECT_EQ(info.m_F_n_Init(7, false), 0);
    EXPECT_EQ(info.m_F_p_GetData(), nullptr);

    MyLib::CShareMem raw;
    EXPECT_EQ(raw.m_F_n_OpenShareMem("a/b", 16, true), 0);
    EXPECT_EQ(raw.m_F_n_OpenShareMem("", 16, true), 0);
    EXPECT_EQ(raw.m_F_n_OpenShareMem(nullptr, 16, true), 0);
    ASSERT_EQ(raw.m_F_n_OpenShareMem("plain", 16, true), 1);
    EXPECT_EQ(raw.m_F_n_IsOpen(), 1);
    EXPECT_EQ(raw.m_S_CloseSM(), 1);
    // Closing twice is harmless; the 0 says that nothing was open any more.
    EXPECT_EQ(raw.m_S_CloseSM(), 0);
    EXPECT_EQ(raw.m_F_p_GetView(), nullptr);
}

TEST(ShareRecords, ScopedBindersStayApartFromTheSharedName) {
    CShareMemPBCamInfo shared, scoped;
    // Set before Init, because the scope becomes part of the name that Init opens.
    scoped.m_S_SetNameScope("P1_");
    ASSERT_EQ(shared.m_F_n_Init(1, true), 1);
    ASSERT_EQ(scoped.m_F_n_Init(1, true), 1);
    shared.m_F_p_GetData()->Channel = 5;
    // Same type and index, but different names and so different memory: the 5 doesn't show up
    // here.
    EXPECT_EQ(scoped.m_F_p_GetData()->Channel, 0);
    EXPECT_EQ(scoped.m_F_s_GetName(), "P1_PB_INFO001");
}

#pragma once
// Writes already-encoded frames, audio blocks and one text sample a second into an AVI 1.0 file
// (RIFF "AVI ": "hdrl" with "avih" and one "strl" a stream, "movi", "idx1"), and a SubRip file
// beside it with one cue per text sample. Streams in order: video ("00dc"), text ("01tx"), then
// audio ("02wb") when set up; audio may be set up after frames were written, because the headers
// are written when the file is closed. Nothing is encoded or converted. Each stream keeps its own
// clock: the time, in ms on the caller's axis, at which its next sample is due; a clock stops at
// the end of the 64-bit range instead of wrapping, whatever start time it was given.
//
// A failed write (a full disk) of either file marks the writer failed: later writes and cues are
// ignored, the file is still closed properly, and the caller removes the partial files
// (m_F_b_Failed tells).
// One object serves one thread. Move-only.

#include <oskavel/MyLibTypes.h>
#include <oskavel/OskavelExport.h>

#include <cstdint>
#include <memory>
#include <string>

namespace MyLib {

class OSKAVEL_EXPORT CRecordToAvi {
public:
    CRecordToAvi();
    ~CRecordToAvi();
    CRecordToAvi(CRecordToAvi&&) noexcept;
    CRecordToAvi& operator=(CRecordToAvi&&) noexcept;
    CRecordToAvi(const CRecordToAvi&) = delete;
    CRecordToAvi& operator=(const CRecordToAvi&) = delete;

    // Closes any open file, then creates `name` (".avi" appended unless it ends so, in any case)
    // with a video stream of `format` at `fps` frames a second and a text stream, and the subtitle
    // file (the name's last three characters replaced by "srt") starting with `header` when that
    // is given and not empty. False when the file cannot be created or the arguments are unusable
    // (the name is forgotten only when the file itself could not be opened). A subtitle file that
    // cannot be created leaves the AVI written without cues.
    bool m_F_n_CreateAviFile(const char* name, const BITMAPINFO* format, int fps, const char* header);
    // Adds the audio stream (only with an open file, once). An unusable format releases the file:
    // the AVI and subtitle files are closed and removed.
    void m_S_SetAudioInfo(const WAVEFORMATEX* format);
    void m_S_SetStartTime(int64_t ms);
    // One frame. Null data without the key flag is a skipped frame: an empty chunk, so the count
    // and the clock advance and the next frame keeps its place.
    void m_S_WriteVideo(const BYTE* data, int length, bool key);
    void m_S_CalNextVideoTime();
    void m_S_WriteAudio(const BYTE* data, int length);
    void m_S_CalNextAudioTime(long samples);
    // One text sample (length bytes into the stream) and one cue (the text up to its first zero).
    void m_S_WriteText(const BYTE* text, int length);
    void m_S_CalNextTextTime();
    // Writes the headers and the index and closes both files.
    void m_S_CloseAviFile();

    bool m_F_b_Create() const;
    uint32_t m_F_n_GetWriteSzie() const;
    int64_t m_F_n_GetNextVideoTime() const;
    int64_t m_F_n_GetNextAudioTime() const;
    int64_t m_F_n_GetNextTextTime() const;
    std::string m_F_s_GetFileName() const;
    bool m_F_b_n_IsMultipleFPS() const;
    // True once a write to the open (or last) file failed.
    bool m_F_b_Failed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

} // namespace MyLib

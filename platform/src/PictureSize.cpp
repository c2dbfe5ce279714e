// Picture sizes read from the first bytes of an encoded frame, without decoding it. The bytes
// come from the network: every read is checked against the end of the data.
#include <platform/PictureSize.h>

#include <algorithm>
#include <vector>

namespace dud::platform {

namespace {

// The H.264 bit reader: past the end every bit reads as 0 and nothing moves.
struct st_BitStream {
    const uint8_t* start = nullptr;
    const uint8_t* current = nullptr;
    const uint8_t* end = nullptr;
    // Unread bits in *current, from 8 down to 1; the highest bit is read first.
    int32_t bitsLeft = 8;

    uint32_t bit() {
        if (current >= end)
            return 0;
        --bitsLeft;
        const uint32_t b = (*current >> bitsLeft) & 1u;
        if (bitsLeft == 0) {
            ++current;
            bitsLeft = 8;
        }
        return b;
    }
    uint32_t bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
};

// Reads an unsigned Exp-Golomb code: count the zeros before the first 1, then read that many more
// bits. For 00101 there are 2 zeros and the rest is 01, so the result is 3 + 1 = 4. The 64-bit sum
// keeps the shift defined for 32 zeros.
uint32_t s_F_n_ReadUE(st_BitStream& bs) {
    int zeros = 0;
    while (bs.current < bs.end && bs.bit() == 0) {
        // Caps the count so that a long run of zeros in corrupt data cannot shift by more than 32.
        if (++zeros == 33) {
            zeros = 32;
            break;
        }
    }
    const uint64_t rest = zeros > 0 ? static_cast<uint64_t>(bs.bits(zeros)) : 0;
    return static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + rest);
}

// Maps the unsigned code to a signed one: 1, 2, 3, 4 become 1, -1, 2, -2. Widening before the + 1
// keeps the largest code from wrapping to 0.
int32_t readSE(st_BitStream& bs) {
    const uint32_t k = s_F_n_ReadUE(bs);
    return (k & 1) ? static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2)
                   : -static_cast<int32_t>(k / 2);
}

// The values are dropped, but the deltas must be read to reach the fields behind them. Once next
// is 0 no more deltas follow: a first delta of -8 gives (8 - 8 + 256) % 256 = 0, so the whole list
// takes one code.
void skipScalingList(st_BitStream& bs, int count) {
    int64_t last = 8, next = 8;
    for (int i = 0; i < count; ++i) {
        if (next != 0)
            next = (last + readSE(bs) + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// The MPEG-4 bit reader: a bit position from the first byte after the start code. A read
// past the end gives 0 and marks the reader as overrun.
struct Mpg4Bits {
    const uint8_t* data;
    int64_t lengthBits;
    int64_t pos = 0;
    bool overrun = false;

    uint32_t s_F_n_ReadBits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t b = 0;
            // pos >> 3 picks the byte and 7 - (pos & 7) the bit, highest first: position 10 is
            // byte 1, shifted right by 5.
            if (pos < lengthBits)
                b = (data[pos >> 3] >> (7 - (pos & 7))) & 1u;
            else
                overrun = true;
            ++pos;
            v = (v << 1) | b;
        }
        return v;
    }
};

// Number of bits needed to hold v: 0 gives 0, 29 gives 5.
int s_F_n_BitLength(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Big-endian 16-bit value; the caller must have checked that both bytes are there.
int32_t be16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

} // namespace

// Walks the parameter set field by field, since the codes before the size vary in length and none
// can be jumped over. The result is true in every case: without data all fields read as 0 and the
// size comes out as 16 by 32.
bool h264PictureSize(const uint8_t* data, int32_t size, int32_t& width, int32_t& height) {
    // The unit is the `size` bytes after a 4-byte start code; its first byte is the NAL header,
    // not examined.
    std::vector<uint8_t> rbsp;
    if (data && size > 1) {
        const uint8_t* unit = data + 4;
        const size_t n = static_cast<size_t>(size);
        rbsp.reserve(n);
        for (size_t i = 1; i < n; ++i) {
            if (i + 2 < n && unit[i] == 0 && unit[i + 1] == 0) {
                // The encoder puts a 3 after two zero bytes so that the payload never looks like a
                // start code. It is dropped here: 00 00 03 01 becomes 00 00 01. Left in, it would
                // shift every later field by 8 bits.
                if (unit[i + 2] == 3) {
                    rbsp.push_back(0);
                    rbsp.push_back(0);
                    i += 2;
                    continue;
                }
                if (unit[i + 2] == 1)
                    break;   // the next start code
            }
            rbsp.push_back(unit[i]);
        }
    }
    st_BitStream bs;
    bs.start = bs.current = rbsp.data();
    bs.end = rbsp.data() + rbsp.size();

    const uint32_t profile = bs.bits(8);
    bs.bits(4);   // constraint_set0..3
    bs.bits(4);   // reserved_zero_4bits
    bs.bits(8);   // level_idc
    s_F_n_ReadUE(bs);   // seq_parameter_set_id
    // These profiles carry extra chroma and scaling fields, which must be consumed to keep the
    // later reads aligned.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 144) {
        if (s_F_n_ReadUE(bs) == 3)   // chroma_format_idc
            bs.bit();                // separate_colour_plane_flag
        s_F_n_ReadUE(bs);            // bit_depth_luma_minus8
        s_F_n_ReadUE(bs);            // bit_depth_chroma_minus8
        bs.bit();                    // qpprime_y_zero_transform_bypass_flag
        if (bs.bit()) {              // seq_scaling_matrix_present_flag
            for (int i = 0; i < 8; ++i) {
                if (bs.bit())
                    skipScalingList(bs, i < 6 ? 16 : 64);
            }
        }
    }
    s_F_n_ReadUE(bs);   // log2_max_frame_num_minus4
    const uint32_t pocType = s_F_n_ReadUE(bs);
    // Each order count type has its own fields; types other than 0 and 1 have none to read here.
    if (pocType == 0) {
        s_F_n_ReadUE(bs);
    } else if (pocType == 1) {
        bs.bit();
        readSE(bs);
        readSE(bs);
        const uint32_t cycle = s_F_n_ReadUE(bs);
        // The standard allows 255; a larger count is corrupt and only its first 256 are read.
        for (uint32_t i = 0; i < cycle && i < 256; ++i)
            readSE(bs);
    }
    s_F_n_ReadUE(bs);   // num_ref_frames
    bs.bit();           // gaps_in_frame_num_value_allowed_flag
    const uint32_t widthMbsMinus1 = s_F_n_ReadUE(bs);
    const uint32_t heightMapUnitsMinus1 = s_F_n_ReadUE(bs);
    const uint32_t frameMbsOnly = bs.bit();
    if (!frameMbsOnly)
        bs.bit();       // mb_adaptive_frame_field_flag
    bs.bit();           // direct_8x8_inference_flag
    uint32_t cropBottom = 0;
    if (bs.bit()) {
        s_F_n_ReadUE(bs);   // left
        s_F_n_ReadUE(bs);   // right
        s_F_n_ReadUE(bs);   // top
        cropBottom = s_F_n_ReadUE(bs);
    }
    // Sizes are counted in 16-pixel macroblocks: 119 gives 120 * 16 = 1920. When frameMbsOnly is 0
    // a map unit spans two macroblock rows, so the height doubles: 33 gives 34 * 2 * 16 = 1088.
    uint32_t w = (widthMbsMinus1 + 1) * 16;
    uint32_t h = (heightMapUnitsMinus1 + 1) * (2 - frameMbsOnly) * 16;
    // Each crop unit takes off two rows: 1088 with a crop of 4 gives 1080. Values above 7 leave
    // the height as it is, and the other three crops are read but not applied.
    if (cropBottom >= 1 && cropBottom <= 7)
        h -= 2 * cropBottom;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

// False means no start code 00 00 01 20 was found. True alone does not mean a size was stored:
// width and height stay untouched for a non-rectangular shape or a header that ends early.
bool mpeg4PictureSize(const uint8_t* data, int32_t length, int32_t& width, int32_t& height) {
    if (!data || length < 4)
        return false;
    int32_t at = -1;
    for (int32_t i = 0; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0x20) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return false;
    Mpg4Bits r {data + at + 4, static_cast<int64_t>(length - at - 4) * 8};
    r.s_F_n_ReadBits(1);   // random_accessible_vol
    r.s_F_n_ReadBits(8);   // video_object_type_indication
    if (r.s_F_n_ReadBits(1)) {   // is_object_layer_identifier
        r.s_F_n_ReadBits(4);
        r.s_F_n_ReadBits(3);
    }
    if (r.s_F_n_ReadBits(4) == 15) {   // aspect_ratio_info: extended
        r.s_F_n_ReadBits(8);
        r.s_F_n_ReadBits(8);
    }
    if (r.s_F_n_ReadBits(1)) {   // vol_control_parameters
        r.s_F_n_ReadBits(2);     // chroma_format
        r.s_F_n_ReadBits(1);     // low_delay
        if (r.s_F_n_ReadBits(1)) {   // vbv_parameters
            // Rate, buffer and occupancy halves with their marker bits, 79 bits together, read
            // only to move on.
            for (int bits : {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1})
                r.s_F_n_ReadBits(bits);
        }
    }
    const uint32_t shape = r.s_F_n_ReadBits(2);
    r.s_F_n_ReadBits(1);
    const uint32_t resolution = r.s_F_n_ReadBits(16);
    r.s_F_n_ReadBits(1);
    if (r.s_F_n_ReadBits(1)) {   // fixed_vop_rate
        // The fixed increment takes as many bits as resolution - 1 needs: 30000 gives 29999, which
        // is 15 bits. A resolution of 1 needs 0 bits, but the field still has one.
        const int bits = s_F_n_BitLength(resolution - 1);
        r.s_F_n_ReadBits(bits < 1 ? 1 : bits);
    }
    // Shape 0 is rectangular; its width and height are 13 bits each, with a marker bit before
    // each.
    if (shape == 0) {
        r.s_F_n_ReadBits(1);
        const uint32_t w = r.s_F_n_ReadBits(13);
        r.s_F_n_ReadBits(1);
        const uint32_t h = r.s_F_n_ReadBits(13);
        // A header cut short gives no size.
        if (!r.overrun) {
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
        }
    }
    return true;
}

// Data that is not JFIF returns true with width and height untouched, as does a file that ends
// before a frame header. False means a broken marker chain or a header cut short.
bool jpegPictureSize(const uint8_t* data, int32_t length, int32_t& width, int32_t& height) {
    static constexpr uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
    const bool isJfif = data && length >= 11 && data[0] == 0xFF && data[1] == 0xD8 &&
                        data[2] == 0xFF && data[3] == 0xE0 && std::equal(jfif, jfif + 5, data + 6);
    if (isJfif) {
        int64_t pos = 4;
        int64_t segment = be16(data + pos);
        while (pos < length) {
            // pos is at a segment's length field, and the length counts its own two bytes, so the
            // sum lands on the next marker: 4 + 16 = 20. Even a length of 0 moves pos on by two,
            // so the loop ends.
            const int64_t marker = pos + segment;
            if (marker + 1 >= length || data[marker] != 0xFF)
                return false;
            // Only the baseline frame header matches. Height comes 5 bytes after the marker start
            // and width 7, behind the length and the sample precision.
            if (data[marker + 1] == 0xC0) {
                if (marker + 8 >= length)
                    return false;   // frame header cut short
                height = be16(data + marker + 5);
                width = be16(data + marker + 7);
                break;
            }
            pos = marker + 2;
            if (pos + 1 >= length)
                break;
            segment = be16(data + pos);
        }
    }
    return true;
}

} // namespace dud::platform

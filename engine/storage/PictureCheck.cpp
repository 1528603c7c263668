#include "bv/storage/PictureCheck.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "bv/storage/BoundedRead.h"

namespace bv {

namespace {

uint32_t be16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Signature, then the IHDR chunk: length 13, type, width, height, five
// one-byte fields, CRC.
std::optional<PictureInfo> inspectPng(const uint8_t* d, size_t size) {
    constexpr size_t kHead = 8 + 4 + 4 + 13 + 4;
    if (size < kHead) return std::nullopt;
    if (be32(d + 8) != 13 || d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return std::nullopt;
    const uint32_t w = be32(d + 16), h = be32(d + 20);
    // A PNG's sides are 1 to 2^31 - 1.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
    return PictureInfo{PictureFormat::Png, w, h, false};
}

bool isFrameHeader(uint8_t m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

// SOI, then marker segments up to the first frame header. Markers may be
// preceded by fill bytes (0xFF); RSTn and TEM carry no length. Reaching a
// scan or the end of the picture before a frame header is a refusal, as is
// any byte that is not where a marker must be.
std::optional<PictureInfo> inspectJpeg(const uint8_t* d, size_t size) {
    size_t pos = 2;
    for (;;) {
        if (pos >= size || d[pos] != 0xff) return std::nullopt;
        while (pos < size && d[pos] == 0xff) ++pos;
        if (pos >= size) return std::nullopt;
        const uint8_t m = d[pos++];
        if (m == 0x01 || (m >= 0xd0 && m <= 0xd7)) continue;
        if (m == 0x00 || m == 0xd8 || m == 0xd9 || m == 0xda) return std::nullopt;
        if (size - pos < 2) return std::nullopt;
        const size_t len = be16(d + pos);
        if (len < 2 || len > size - pos) return std::nullopt;
        if (isFrameHeader(m)) {
            // Length, precision, height, width, component count, then three
            // bytes per component.
            if (len < 8) return std::nullopt;
            const uint8_t* f = d + pos + 2;
            const uint32_t h = be16(f + 1), w = be16(f + 3), components = f[5];
            if (w == 0 || h == 0 || components == 0 || len != 8 + 3 * components) return std::nullopt;
            const bool progressive = m == 0xc2 || m == 0xc6 || m == 0xca || m == 0xce;
            return PictureInfo{PictureFormat::Jpeg, w, h, progressive};
        }
        pos += len;
    }
}

}  // namespace

std::optional<PictureInfo> inspectPictureHeader(const uint8_t* data, size_t size) {
    if (!data) return std::nullopt;
    if (size >= sizeof kPngSignature && std::equal(kPngSignature, kPngSignature + 8, data))
        return inspectPng(data, size);
    if (size >= 2 && data[0] == 0xff && data[1] == 0xd8) return inspectJpeg(data, size);
    return std::nullopt;
}

std::string pictureRefusal(const std::optional<PictureInfo>& info) {
    if (!info) return "not a PNG or JPEG picture";
    if (info->width > kMaxPictureSide || info->height > kMaxPictureSide)
        return "declares " + std::to_string(info->width) + " x " + std::to_string(info->height) +
               " pixels, more than " + std::to_string(kMaxPictureSide) + " x " + std::to_string(kMaxPictureSide);
    return "";
}

CheckedPictureFile readCheckedPictureFile(const std::string& path) {
    CheckedPictureFile out;
    BoundedRead read = readBoundedFile(path, kMaxPictureFileBytes);
    if (!read) {
        out.refusal = read.problem;
        return out;
    }
    std::string bytes = std::move(*read.bytes);
    out.info = inspectPictureHeader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    out.refusal = pictureRefusal(out.info);
    if (out.refusal.empty()) out.bytes = std::move(bytes);
    return out;
}

}  // namespace bv

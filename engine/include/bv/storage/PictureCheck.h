#pragma once
// Reads what a picture file says about itself before anything decodes it.
// Only PNG and JPEG are understood: the PNG signature and its IHDR chunk, or
// the JPEG markers up to the first frame header (SOFn), walked segment by
// segment with every length checked against the bytes at hand. Nothing here
// allocates in proportion to the declared size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace bv {

enum class PictureFormat { Png, Jpeg };

struct PictureInfo {
    PictureFormat format = PictureFormat::Png;
    uint32_t width = 0;
    uint32_t height = 0;
    bool progressive = false;  // a JPEG whose frame is progressive (SOF2, SOF6, SOF10, SOF14)
};

// The largest width or height of a picture the game decodes.
constexpr uint32_t kMaxPictureSide = 4096;
// The largest picture file the game reads into memory to decode.
constexpr size_t kMaxPictureFileBytes = 16u << 20;

// The format and size a PNG or JPEG header declares. Empty for anything
// else: another format, a header cut short, a zero width or height, or
// markers that do not chain up to a frame header within the bytes given.
std::optional<PictureInfo> inspectPictureHeader(const uint8_t* data, size_t size);

// Empty when a picture with this header may be decoded; else the reason it
// may not, as a short text for the log.
std::string pictureRefusal(const std::optional<PictureInfo>& info);

// A picture file read whole and checked: `bytes` holds the file only when
// `refusal` is empty, so the decoder sees exactly the bytes that were checked.
struct CheckedPictureFile {
    std::string bytes;
    std::optional<PictureInfo> info;
    std::string refusal;
};
// Refused: a file that cannot be read, is larger than kMaxPictureFileBytes,
// or whose header pictureRefusal() refuses.
CheckedPictureFile readCheckedPictureFile(const std::string& path);

}  // namespace bv

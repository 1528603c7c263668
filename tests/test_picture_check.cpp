// The picture check that runs before any decoder: headers built byte by byte,
// and pictures written by the image library itself.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bv/core/Engine.h"
#include "bv/storage/PictureCheck.h"
#include "headless/HeadlessDriver.h"
#include "headless/ScratchDir.h"

using namespace bv;

namespace {

using Bytes = std::vector<uint8_t>;

// Big-endian, as both PNG and JPEG store their numbers: 4097 becomes 0x10 0x01. Bits above the low
// sixteen are dropped, so a JPEG side has to stay below 65536.
void put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}
// High half first, so the four bytes also come out big-endian: 30000 becomes 00 00 75 30.
void put32(Bytes& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xffff);
}

// Signature and IHDR (8-bit RGBA), CRC left as zeros, then a little filler.
Bytes png(uint32_t w, uint32_t h) {
    // The tests below patch and cut this layout by offset: signature at 0 to 7, chunk length at 8
    // to 11, chunk type at 12 to 15, width at 16, height at 20, five more IHDR bytes from 24, CRC
    // at 29 to 32. With the sixteen filler bytes the result is 49 bytes long.
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    put32(b, 13);
    for (char c : std::string("IHDR")) b.push_back(static_cast<uint8_t>(c));
    put32(b, w);
    put32(b, h);
    for (uint8_t v : {8, 6, 0, 0, 0}) b.push_back(v);
    put32(b, 0);
    b.resize(b.size() + 16, 0);
    return b;
}

// A marker segment: FF, marker, length (counting itself), payload.
void segment(Bytes& b, uint8_t marker, const Bytes& payload) {
    b.push_back(0xff);
    b.push_back(marker);
    // The length covers its own two bytes but not the FF and the marker. A payload of 65 bytes is
    // announced as 67 and takes up 69 in the file.
    put16(b, static_cast<uint32_t>(payload.size() + 2));
    b.insert(b.end(), payload.begin(), payload.end());
}

// Payload of a JPEG frame header: sample precision, height, width, component count, then three
// bytes for each component. Three components give 6 + 3 * 3 = 15 bytes. The count sits at index 5,
// which the mismatch case below overwrites.
Bytes frame(uint32_t w, uint32_t h, uint8_t components = 3) {
    Bytes f = {8};
    // Height comes before width in a JPEG frame, the reverse of a PNG's IHDR. The cases with
    // unequal sides would expose a swap.
    put16(f, h);
    put16(f, w);
    f.push_back(components);
    for (uint8_t i = 0; i < components; ++i) {
        f.push_back(i + 1);
        f.push_back(0x11);
        f.push_back(0);
    }
    return f;
}

// SOI, an APP0 segment, a quantisation table, then the frame header.
Bytes jpeg(uint32_t w, uint32_t h, uint8_t sof = 0xc0) {
    // With three components the parts are 2 + 18 + 69 + 19 + 10 + 4 = 122 bytes. The prefix test
    // and the "cut in frame" case count on these sizes, so a change to a segment here has to be
    // carried over to them.
    Bytes b = {0xff, 0xd8};
    segment(b, 0xe0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    segment(b, 0xdb, Bytes(65, 1));
    segment(b, sof, frame(w, h));
    segment(b, 0xda, {1, 1, 0, 0, 0x3f, 0});
    b.insert(b.end(), {0x12, 0x34, 0xff, 0xd9});
    return b;
}

// Takes its argument by value, so the caller's picture stays whole. A length beyond the end would
// append zeros instead of cutting.
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

std::optional<PictureInfo> inspect(const Bytes& b) { return inspectPictureHeader(b.data(), b.size()); }

}  // namespace

TEST(PictureCheck, HeadersItAcceptsAndHeadersItRefuses) {
    // Two separate outcomes are expected of each row. The header may be recognised, which yields
    // an info with its sides, and that info may then still be refused for its size. Rows that are
    // not recognised carry placeholder values for the format and sides, which the loop does not
    // compare.
    struct Case {
        const char* name;
        Bytes bytes;
        bool recognised;
        PictureFormat format;
        uint32_t w, h;
        bool progressive;
        bool allowed;
    };
    Bytes fillBytes = {0xff, 0xd8, 0xff, 0xff, 0xff};  // fill bytes before a marker
    // Two FF bytes are left after the SOI, and segment() adds its own, so the marker C0 follows a
    // run of three.
    fillBytes.pop_back();
    segment(fillBytes, 0xc0, frame(10, 20));
    // A restart marker stands alone, so the next marker follows at once. Reading a length here
    // would take FF C1 for 65473 and run past the end.
    Bytes restartFirst = {0xff, 0xd8, 0xff, 0xd0};  // a marker without a length
    segment(restartFirst, 0xc1, frame(30, 40, 1));
    // C4 lies among the C0 to CF codes that otherwise mostly mean frames, so a plain range test
    // would misread this table as a frame of zero sides.
    Bytes huffmanFirst = {0xff, 0xd8};  // DHT (C4) is not a frame header
    segment(huffmanFirst, 0xc4, Bytes(20, 0));
    segment(huffmanFirst, 0xc0, frame(64, 48));
    // The frame after the scan is well formed, so only its position can be the reason for refusing
    // it. The next case does the same with an end marker.
    Bytes scanFirst = {0xff, 0xd8};
    segment(scanFirst, 0xda, {1, 1, 0, 0, 0x3f, 0});
    segment(scanFirst, 0xc0, frame(64, 48));
    Bytes endFirst = {0xff, 0xd8, 0xff, 0xd9};
    segment(endFirst, 0xc0, frame(64, 48));
    // The 00 stands where the FF of a marker is due. The check has to stop there and not search
    // ahead for the valid frame behind it.
    Bytes garbageBetween = {0xff, 0xd8, 0x00};
    segment(garbageBetween, 0xc0, frame(64, 48));
    // Announces 65535 bytes while only three follow the length field.
    Bytes lengthPastEnd = {0xff, 0xd8, 0xff, 0xe1, 0xff, 0xff, 1, 2, 3};
    // A length of 1 cannot even cover its own two bytes, and subtracting them without a test would
    // wrap around in unsigned arithmetic.
    Bytes lengthBelowTwo = {0xff, 0xd8, 0xff, 0xe1, 0x00, 0x01, 0xff, 0xc0};
    Bytes frameTooShort = {0xff, 0xd8};
    // The payload ends after the first byte of the width.
    segment(frameTooShort, 0xc0, {8, 0, 16, 0});
    Bytes componentsMismatch = {0xff, 0xd8};
    Bytes badFrame = frame(64, 48, 3);
    // Four components would need 6 + 4 * 3 = 18 payload bytes, and 15 are present.
    badFrame[5] = 4;  // says four components, carries three
    segment(componentsMismatch, 0xc0, badFrame);
    Bytes noComponents = {0xff, 0xd8};
    // Both sides are 16, so the component count of zero is the only thing wrong.
    segment(noComponents, 0xc0, {8, 0, 16, 0, 16, 0});
    Bytes pngIdatFirst = png(16, 16);
    // Replaces the chunk type alone; the length and the sides behind it stay valid.
    pngIdatFirst[12] = 'I', pngIdatFirst[13] = 'D', pngIdatFirst[14] = 'A', pngIdatFirst[15] = 'T';
    Bytes pngLongIhdr = png(16, 16);
    // Lowest byte of the chunk length: 14 where an IHDR has 13.
    pngLongIhdr[11] = 14;

    // The size limit is probed from both sides: 4096 passes and 4097 fails, for width and for
    // height. An oversized picture is still recognised, with its real sides reported, whereas a
    // zero side or one of 2^31 makes the header itself invalid. The JPEG cut at 2 + 18 + 69 + 6
    // ends inside the frame segment, after the first height byte.
    const std::vector<Case> cases = {
        {"png 1x1", png(1, 1), true, PictureFormat::Png, 1, 1, false, true},
        {"png 4096x4096", png(4096, 4096), true, PictureFormat::Png, 4096, 4096, false, true},
        {"png 4097 wide", png(4097, 1), true, PictureFormat::Png, 4097, 1, false, false},
        {"png 4097 high", png(1, 4097), true, PictureFormat::Png, 1, 4097, false, false},
        {"png 30000x15000", png(30000, 15000), true, PictureFormat::Png, 30000, 15000, false, false},
        {"png 8000x8000", png(8000, 8000), true, PictureFormat::Png, 8000, 8000, false, false},
        {"png zero width", png(0, 10), false, {}, 0, 0, false, false},
        {"png zero height", png(10, 0), false, {}, 0, 0, false, false},
        {"png side of 2^31", png(0x80000000u, 1), false, {}, 0, 0, false, false},
        {"png cut in IHDR", cut(png(16, 16), 20), false, {}, 0, 0, false, false},
        {"png cut before CRC", cut(png(16, 16), 30), false, {}, 0, 0, false, false},
        {"png signature only", cut(png(16, 16), 8), false, {}, 0, 0, false, false},
        {"png without IHDR first", pngIdatFirst, false, {}, 0, 0, false, false},
        {"png IHDR of wrong length", pngLongIhdr, false, {}, 0, 0, false, false},
        {"jpeg baseline", jpeg(640, 480), true, PictureFormat::Jpeg, 640, 480, false, true},
        {"jpeg 4096x4096", jpeg(4096, 4096), true, PictureFormat::Jpeg, 4096, 4096, false, true},
        {"jpeg 4097 wide", jpeg(4097, 16), true, PictureFormat::Jpeg, 4097, 16, false, false},
        {"jpeg 30000x15000", jpeg(30000, 15000), true, PictureFormat::Jpeg, 30000, 15000, false, false},
        {"jpeg progressive", jpeg(800, 600, 0xc2), true, PictureFormat::Jpeg, 800, 600, true, true},
        {"jpeg progressive arithmetic", jpeg(8, 8, 0xca), true, PictureFormat::Jpeg, 8, 8, true, true},
        {"jpeg extended", jpeg(8, 9, 0xc1), true, PictureFormat::Jpeg, 8, 9, false, true},
        {"jpeg fill bytes", fillBytes, true, PictureFormat::Jpeg, 10, 20, false, true},
        {"jpeg restart marker first", restartFirst, true, PictureFormat::Jpeg, 30, 40, false, true},
        {"jpeg huffman table first", huffmanFirst, true, PictureFormat::Jpeg, 64, 48, false, true},
        {"jpeg zero height", jpeg(16, 0), false, {}, 0, 0, false, false},
        {"jpeg zero width", jpeg(0, 16), false, {}, 0, 0, false, false},
        {"jpeg scan before frame", scanFirst, false, {}, 0, 0, false, false},
        {"jpeg end before frame", endFirst, false, {}, 0, 0, false, false},
        {"jpeg garbage between markers", garbageBetween, false, {}, 0, 0, false, false},
        {"jpeg segment past the end", lengthPastEnd, false, {}, 0, 0, false, false},
        {"jpeg segment length below 2", lengthBelowTwo, false, {}, 0, 0, false, false},
        {"jpeg frame too short", frameTooShort, false, {}, 0, 0, false, false},
        {"jpeg component count mismatch", componentsMismatch, false, {}, 0, 0, false, false},
        {"jpeg no components", noComponents, false, {}, 0, 0, false, false},
        {"jpeg cut in frame", cut(jpeg(640, 480), 2 + 18 + 69 + 6), false, {}, 0, 0, false, false},
        {"jpeg soi only", {0xff, 0xd8}, false, {}, 0, 0, false, false},
        {"jpeg soi and fill", {0xff, 0xd8, 0xff, 0xff}, false, {}, 0, 0, false, false},
        {"empty", {}, false, {}, 0, 0, false, false},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, false, {}, 0, 0, false, false},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0, 0, 0}, false, {}, 0, 0, false, false},
        {"bmp",
         {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0},
         false,
         {},
         0,
         0,
         false,
         false},
    };
    for (const auto& c : cases) {
        const auto info = inspect(c.bytes);
        ASSERT_EQ(info.has_value(), c.recognised) << c.name;
        // Called for missing infos too: a header that was not recognised must also give a reason,
        // so an empty refusal means the picture may be decoded.
        EXPECT_EQ(pictureRefusal(info).empty(), c.allowed) << c.name;
        if (!info) continue;
        EXPECT_EQ(info->format, c.format) << c.name;
        EXPECT_EQ(info->width, c.w) << c.name;
        EXPECT_EQ(info->height, c.h) << c.name;
        EXPECT_EQ(info->progressive, c.progressive) << c.name;
    }
}

TEST(PictureCheck, APrefixIsAcceptedOnlyOnceItHoldsTheWholeHeader) {
    // Each prefix is copied into a buffer of exactly its length, so the
    // sanitizer build catches any read beyond it. A PNG needs its 33 bytes up
    // to the IHDR's CRC; these JPEGs need everything but the scan segment
    // (10 bytes) and the entropy-coded tail (4 bytes).
    for (const Bytes& whole : {png(100, 50), jpeg(100, 50), jpeg(100, 50, 0xc2)}) {
        // The first byte tells the PNG from the JPEGs. For those it gives 122 - 14 = 108, the end
        // of the frame segment.
        const size_t needed = whole[0] == 0x89 ? 33 : whole.size() - 14;
        for (size_t n = 0; n <= whole.size(); ++n) {
            std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
            std::copy(whole.begin(), whole.begin() + static_cast<long>(n), exact.get());
            // Checks both directions: a shorter prefix must be refused, and from the needed length
            // on each one must be accepted, even though the picture is still incomplete.
            EXPECT_EQ(inspectPictureHeader(exact.get(), n).has_value(), n >= needed) << "prefix of " << n;
        }
    }
    // A null pointer has to be refused even when the size claims that there are bytes to read.
    EXPECT_FALSE(inspectPictureHeader(nullptr, 100).has_value());
}

// Writes pictures with SDL_image and expects the check to report the same sides and format, which
// guards against hand-built headers that share a mistake with the parser. The second half covers
// refusals that only the file variant can make.
TEST(PictureCheck, AgreesWithTheDecoderOnPicturesItWrote) {
    namespace fs = std::filesystem;
    const ScratchDir scratch("bv-picture");
    const fs::path dir = scratch.path();
    struct Case {
        const char* file;
        int w, h;
        PictureFormat format;
    };
    for (const auto& c :
         {Case{"wide.png", 300, 7, PictureFormat::Png}, Case{"tall.jpg", 9, 200, PictureFormat::Jpeg}}) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 200, 10, 10));
        const std::string path = (dir / c.file).string();
        const int rc = c.format == PictureFormat::Png ? IMG_SavePNG(s, path.c_str()) : IMG_SaveJPG(s, path.c_str(), 80);
        // Freed before the assertion, because a failing ASSERT returns from the test at once and
        // would leak the surface.
        SDL_FreeSurface(s);
        ASSERT_EQ(rc, 0) << c.file << ": " << IMG_GetError();

        const CheckedPictureFile checked = readCheckedPictureFile(path);
        ASSERT_TRUE(checked.refusal.empty()) << c.file << ": " << checked.refusal;
        ASSERT_TRUE(checked.info.has_value());
        EXPECT_EQ(checked.info->format, c.format);
        EXPECT_EQ(checked.info->width, static_cast<uint32_t>(c.w)) << c.file;
        EXPECT_EQ(checked.info->height, static_cast<uint32_t>(c.h)) << c.file;
        // The caller gets the complete file, not just the part that was inspected.
        EXPECT_EQ(checked.bytes.size(), fs::file_size(path));
    }
    // What the file variant refuses it does not hand out.
    {
        // The 45 bytes written hold the whole 33-byte header, so the refusal comes from the
        // declared sides and not from a truncated file. The temporary stream closes at the end of
        // the statement, before the file is read back.
        std::ofstream(dir / "big.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png(8000, 8000).data()), 45);
        const CheckedPictureFile checked = readCheckedPictureFile((dir / "big.png").string());
        EXPECT_NE(checked.refusal.find("8000 x 8000"), std::string::npos) << checked.refusal;
        EXPECT_TRUE(checked.bytes.empty());
    }
    {
        std::ofstream out(dir / "huge.png", std::ios::binary);
        const Bytes head = png(16, 16);
        out.write(reinterpret_cast<const char*>(head.data()), static_cast<long>(head.size()));
        // Closing flushes the header to disk. Left in the stream's buffer, it would be missing
        // when the file is read below.
        out.close();
        // One byte over the limit. The header declares an acceptable 16 x 16, so the file's size
        // is the only reason left to refuse it.
        fs::resize_file(dir / "huge.png", kMaxPictureFileBytes + 1);
        const CheckedPictureFile checked = readCheckedPictureFile((dir / "huge.png").string());
        EXPECT_NE(checked.refusal.find("larger than"), std::string::npos) << checked.refusal;
        EXPECT_TRUE(checked.bytes.empty());
    }
    // A file that cannot be read is reported through the same refusal text, so callers have one
    // condition to test.
    EXPECT_FALSE(readCheckedPictureFile((dir / "absent.png").string()).refusal.empty());
}

namespace {
// Returns an empty string on success and the error text otherwise. The encoder follows from kind
// and not from the file name, which lets a test store a BMP under a .png name; a kind other than
// "png" or "jpg" gives a BMP.
std::string writeSurface(const std::string& path, int w, int h, const char* kind) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return "no surface";
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 20, 120, 220));
    const std::string k = kind;
    const int rc = k == "png"   ? IMG_SavePNG(s, path.c_str())
                   : k == "jpg" ? IMG_SaveJPG(s, path.c_str(), 90)
                                : SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return rc == 0 ? "" : IMG_GetError();
}
// The stream is a temporary, so the file is flushed and closed when the statement ends. A failed
// write is not reported.
void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}
}  // namespace

// Loads each file through the engine and checks both the image and the log. Acceptable pictures
// load without a log line, and the others give no image and exactly one line. That line tells
// whether the check or the decoder turned the file down.
TEST(PictureCheck, PicturesFromTheWritableDirectoryAreCheckedBeforeDecoding) {
    HeadlessDriver d;
    Engine& e = d.engine();
    // File names are appended to this without a separator, so it has to end in one.
    const std::string dir = d.writableDir();
    struct Case {
        const char* file;
        std::function<std::string(const std::string&)> make;
        int width;           // 0: refused
        // May be null only in rows with a width, since the branch for refusals builds a string
        // from it.
        const char* logged;  // the reason of a refusal, or "decoder"
    };
    // A PNG declaring 30000 x 15000 in a few hundred bytes: with a real zlib
    // stream behind it the decoder would allocate 1.8 GB.
    Bytes bomb = png(30000, 15000);
    // Zeros pad the valid header, so there is no picture data behind it. The declared sides alone
    // must be enough for the refusal.
    bomb.resize(300, 0);
    const std::vector<Case> cases = {
        {"side4096.png", [](const std::string& p) { return writeSurface(p, 4096, 2, "png"); }, 4096, nullptr},
        {"side4097.png", [](const std::string& p) { return writeSurface(p, 4097, 2, "png"); }, 0,
         "declares 4097 x 2 pixels"},
        {"photo.jpg", [](const std::string& p) { return writeSurface(p, 50, 30, "jpg"); }, 50, nullptr},
        {"tall4097.jpg", [](const std::string& p) { return writeSurface(p, 8, 4097, "jpg"); }, 0,
         "declares 8 x 4097 pixels"},
        // The decoder reads BMP just as well; the check does not let it.
        {"old.png", [](const std::string& p) { return writeSurface(p, 16, 16, "bmp"); }, 0, "not a PNG or JPEG"},
        {"bomb.png", [&](const std::string& p) { return writeBytes(p, bomb), std::string(); }, 0,
         "declares 30000 x 15000 pixels"},
        {"text.png",
         [](const std::string& p) {
             // writeBytes returns nothing, so the comma operator supplies the empty string that
             // the loop takes as success.
             return writeBytes(p, {'h', 'i', '\n'}), std::string();
         },
         0, "not a PNG or JPEG"},
        // A good header on a body that is not a picture reaches the decoder,
        // which refuses it in turn.
        {"broken.png", [](const std::string& p) { return writeBytes(p, png(16, 16)), std::string(); }, 0, "decoder"},
    };
    for (const auto& c : cases) {
        const std::string path = dir + c.file;
        ASSERT_EQ(c.make(path), "") << c.file;
        // Taken anew for each file, so lines logged for earlier ones do not count.
        const size_t before = d.log().lines.size();
        ImagePtr img = e.loadImage(path);
        // The second load shows whether a refusal is logged again; it must fail as quietly as it
        // is repeated.
        ImagePtr again = e.loadImage(path);
        if (c.width) {
            ASSERT_NE(img, nullptr) << c.file << "\n" << d.log().text();
            EXPECT_EQ(img->width(), c.width) << c.file;
            EXPECT_EQ(d.log().lines.size(), before) << c.file;
        } else {
            EXPECT_EQ(img, nullptr) << c.file;
            EXPECT_EQ(again, nullptr) << c.file;
            // One line, however often it is asked for.
            ASSERT_EQ(d.log().lines.size(), before + 1) << c.file << "\n" << d.log().text();
            const std::string& line = d.log().lines.back().text;
            // rfind with position 0 matches only at the very start, so this tests the line's
            // prefix.
            EXPECT_EQ(line.rfind("image unreadable: ", 0), 0u) << line;
            // Refused by the check, with its reason, or by the decoder after it.
            const bool byDecoder = std::string(c.logged) == "decoder";
            // The check's own refusals carry this marker. For broken.png it must be absent, which
            // shows that the header passed and the decoder was reached.
            EXPECT_EQ(line.find(": refused: ") != std::string::npos, !byDecoder) << line;
            if (!byDecoder) {
                EXPECT_NE(line.find(c.logged), std::string::npos) << line;
            }
            EXPECT_NE(d.log().lines.back().text.find(path), std::string::npos);
        }
    }
    // Packaged assets are the game's own and load as before.
    e.files().addSearchPath("res/UI/");
    // Found by its bare name through the search path just added, not through the writable
    // directory.
    EXPECT_NE(e.loadImage("buttonNo.png"), nullptr);
}

TEST(PictureCheck, APackagedPictureByItsNameOrItsPathIsOneImage) {
    HeadlessDriver d;
    Engine& e = d.engine();
    e.files().addSearchPath("res/UI/");
    // By name first, then by its path under the resources; and the other way.
    ImagePtr byName = e.loadImage("buttonNo.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(e.loadImage("res/UI/buttonNo.png"), byName);
    // A different picture from the one above, so this load by path really is its first and the
    // name comes second.
    ImagePtr byPath = e.loadImage("res/UI/buttonYes.png");
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(e.loadImage("buttonYes.png"), byPath);
    // Guards against a lookup that would answer every request with the same image.
    EXPECT_NE(byName, byPath);
    // A picture in the writable directory is read anew: it may have changed.
    const std::string path = d.writableDir() + "mine.png";
    ASSERT_EQ(writeSurface(path, 4, 2, "png"), "");
    ImagePtr first = e.loadImage(path);
    ASSERT_NE(first, nullptr);
    // Overwrites the file while the first image is still held, so an image remembered by path
    // would be available to answer the next load.
    ASSERT_EQ(writeSurface(path, 8, 2, "png"), "");
    ImagePtr second = e.loadImage(path);
    ASSERT_NE(second, nullptr);
    // The new width; 4 would mean that the earlier image was handed out again.
    EXPECT_EQ(second->width(), 8);
}

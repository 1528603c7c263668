#pragma once
// The pictures of the game that the store listing and the README show: the
// title, a round and the game-over screen, in English and in Chinese, drawn
// by the game itself on the headless driver, so they can be made again
// whenever the game's look changes and checked against the committed copies.
#include <string>
#include <vector>

namespace bv {

class Image;

namespace shots {

// The pictures' size in pixels: the tall design, one design unit a pixel.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;

enum class Screen { Title, Round, GameOver };

struct Shot {
    Screen screen;
    std::string language;  // "en" or "zh"
    std::string file;      // e.g. "title-en.png"
};

// Every picture, in the order the README and the metadata show them.
const std::vector<Shot>& allShots();

// Draws one picture into a PNG file at path. False, with the reason in
// error, when the game did not reach the screen or the file was not written.
bool drawShot(const Shot& shot, const std::string& path, std::string& error);

// How far apart two pictures are: pixels where some channel (alpha
// included) differs by more than the tolerance.
struct Difference {
    bool sameSize = false;
    long pixels = 0;       // pixels out of tolerance; 0 when the sizes differ
    int largestDelta = 0;  // largest channel difference seen
};
Difference compare(Image& a, Image& b, int channelTolerance);

}  // namespace shots
}  // namespace bv

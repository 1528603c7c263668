#pragma once
// Off-screen rendering of a node or a scene into a picture, and saving it.
#include <functional>
#include <memory>
#include <string>

#include "bv/render/Image.h"

namespace bv {

class Engine;
class Node;

class RenderTexture {
public:
    // A picture of the given pixel size, drawn with the engine's screen
    // renderer and saved through its services; null when there is no
    // renderer.
    static std::shared_ptr<RenderTexture> create(Engine& engine, int pixelWidth, int pixelHeight);
    // The same for the running engine (core/RunningEngine.cpp).
    static std::shared_ptr<RenderTexture> create(int pixelWidth, int pixelHeight);
    // Draws the node as the screen shows it: the logical screen fitted
    // into the picture.
    void renderScene(Node& node);
    // Draws the node with one unit per pixel, origin at the bottom-left.
    void renderPixels(Node& node);
    const ImagePtr& image() const { return image_; }
    int pixelWidth() const { return image_->width(); }
    int pixelHeight() const { return image_->height(); }
    bool saveToFile(const std::string& fullPath);
    // Saves as PNG without holding up the frame: the pixels are read now,
    // encoding and the atomic write (FileSystem::writeBytes's rules) run on
    // the engine's worker. `done` runs on the main thread, in a later frame,
    // with true once the whole file is in place; a failure is logged and
    // leaves the previous file.
    void saveToFileInBackground(const std::string& fullPath, std::function<void(bool saved)> done);

private:
    void renderWith(Node& node, double designW, double designH);
    Engine* engine_ = nullptr;
    ImagePtr image_;
};

}  // namespace bv

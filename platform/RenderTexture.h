#pragma once
// Off-screen rendering of a node or a scene into a picture, and saving it.
#include <memory>
#include <string>

#include "platform/Image.h"

namespace bv {

class Node;

class RenderTexture {
public:
    // A picture of the given pixel size; null when there is no renderer.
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

private:
    void renderWith(Node& node, double designW, double designH);
    ImagePtr image_;
};

}  // namespace bv

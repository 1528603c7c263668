#pragma once
// A node that shows a picture.
#include <memory>
#include <string>

#include "bv/scene/Node.h"

namespace bv {

class Engine;
class Image;
class RenderContext;
using ImagePtr = std::shared_ptr<Image>;

// A sprite shows an image at its own pixel size (one design unit per pixel),
// centred on its position by default.
class Sprite : public Node {
public:
    Sprite();
    // The picture comes from the engine's image cache: a bare name is looked
    // up along the asset search path; a missing or unreadable file is logged
    // and gives an empty sprite.
    static std::shared_ptr<Sprite> create(Engine& engine, const std::string& file);
    // The same for the running engine (core/RunningEngine.cpp).
    static std::shared_ptr<Sprite> create(const std::string& file);
    static std::shared_ptr<Sprite> createWithImage(ImagePtr image);
    // A sprite of a derived class, from an image file.
    template <class T>
    static std::shared_ptr<T> createAs(Engine& engine, const std::string& file) {
        auto s = std::make_shared<T>();
        s->initWithFile(engine, file);
        return s;
    }
    template <class T>
    static std::shared_ptr<T> createAs(const std::string& file) {
        auto s = std::make_shared<T>();
        s->initWithFile(file);
        return s;
    }
    bool initWithFile(Engine& engine, const std::string& file);
    bool initWithFile(const std::string& file);  // the running engine
    void setImage(ImagePtr image);
    const ImagePtr& image() const { return image_; }
    void draw(RenderContext& ctx, const Affine& toWorld) override;

private:
    ImagePtr image_;
};

}  // namespace bv

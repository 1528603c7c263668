#pragma once
// A node that fills its rectangle with one colour.
#include <memory>

#include "bv/core/Geometry.h"
#include "bv/scene/Node.h"

namespace bv {

class RenderContext;

// A solid-colour rectangle; its position is its lower-left corner and it
// scales about its centre. The colour's alpha is its opacity.
class LayerColor : public Node {
public:
    LayerColor();
    static std::shared_ptr<LayerColor> create(Color4B color, double width, double height);
    void draw(RenderContext& ctx, const Affine& toWorld) override;
};

}  // namespace bv

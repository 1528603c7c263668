#pragma once
// Pressing the game's buttons on the headless driver, for the tests that
// drive the scenes through a real bridge.
#include "platform/Node.h"
#include "platform/Widgets.h"
#include "platform/headless/HeadlessDriver.h"
#include "src/app/scenes/MenuScene.h"

namespace bv::test {

// A touch that begins and ends on the node's centre.
inline void press(HeadlessDriver& d, const Node* n) {
    const Size s = n->getContentSize();
    const Vec2 c = n->convertToWorldSpace({s.width / 2, s.height / 2});
    d.touchBegan(c);
    d.touchEnded(c);
}

// The menu panel's button with this tag, or null.
inline Button* menuButton(MenuScene* s, int tag) {
    for (const auto& c : s->uiNode->getChildren())
        if (c->getTag() == tag) return dynamic_cast<Button*>(c.get());
    return nullptr;
}

}  // namespace bv::test

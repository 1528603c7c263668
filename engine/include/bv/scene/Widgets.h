#pragma once
// Widgets of the menu screens: image buttons, touch-blocking images, and the
// loader of our JSON layout files.
#include <functional>
#include <memory>
#include <string>

#include "bv/scene/Node.h"
#include "bv/scene/Sprite.h"

namespace bv {

class Engine;

enum class TouchEventType { Began, Moved, Ended, Canceled };

// An image button. It takes a touch that begins on it (swallowing it), shows
// its pressed image while that touch stays on it, reports every event of the
// touch to its listener, and reports a click when the touch ends on it.
class Button : public Sprite {
public:
    // Its images come from the engine's image cache, now and when they are
    // changed later.
    static std::shared_ptr<Button> create(Engine& engine, const std::string& normal, const std::string& pressed = "",
                                          const std::string& disabled = "");
    // The same for the running engine (core/RunningEngine.cpp).
    static std::shared_ptr<Button> create(const std::string& normal, const std::string& pressed = "",
                                          const std::string& disabled = "");
    void loadTextureNormal(const std::string& file);
    void loadTexturePressed(const std::string& file);
    void loadTextureDisabled(const std::string& file);
    const std::string& normalImage() const { return normalFile_; }
    void addTouchEventListener(std::function<void(Button*, TouchEventType)> fn) { eventFn_ = std::move(fn); }
    void setClickCallback(std::function<void(Button*)> fn) { clickFn_ = std::move(fn); }
    // A touch-disabled button ignores touches; its images stay as they are.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }
    // Disabled shows the disabled image (when it has one) and takes no touches.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // The button that Escape (or a gamepad's B) presses while it can be
    // pressed: a dialog's No.
    void setPressedByCancel(bool on) { pressedByCancel_ = on; }
    bool isPressedByCancel() const { return pressedByCancel_; }
    // True when the design-unit point lies on the button and the button and
    // all its ancestors are visible.
    bool hitTest(Vec2 world) const;

private:
    void init();
    void refreshImage();
    ImagePtr load(const std::string& file);
    Engine* engine_ = nullptr;
    std::string normalFile_, pressedFile_, disabledFile_;
    ImagePtr normal_, pressed_, disabled_;
    std::function<void(Button*, TouchEventType)> eventFn_;
    std::function<void(Button*)> clickFn_;
    bool touchEnabled_ = true;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool pressedByCancel_ = false;
};

// An image that can take the touches landing on it, so that nothing beneath
// it receives them.
class ImageView : public Sprite {
public:
    static std::shared_ptr<ImageView> create(Engine& engine, const std::string& file);
    // The same for the running engine (core/RunningEngine.cpp).
    static std::shared_ptr<ImageView> create(const std::string& file);
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchEnabled_; }

private:
    bool touchEnabled_ = false;
};

bool isShownOnScreen(const Node* node);

// Loads a layout file (found along the asset search path) into a widget tree
// of panels (plain nodes), sprites (ImageView) and buttons (Button). A file
// that is missing, is not valid JSON or is malformed raises a GameError that
// names the file and what is wrong. The file and the widgets' images come
// through the engine.
std::shared_ptr<Node> loadLayout(Engine& engine, const std::string& file);
// The same for the running engine (core/RunningEngine.cpp).
std::shared_ptr<Node> loadLayout(const std::string& file);

// The direct child with this name, which must exist and be of type T; a
// missing widget raises a GameError naming the layout file and the widget.
template <class T = Node>
T* requireWidget(Node* root, const std::string& name, const std::string& layoutFile);

}  // namespace bv

#include "bv/scene/Widgets.inl"

#pragma once
// The splash shown on Android before the title screen.
#include "bv/scene/Scene.h"

namespace bv {

class MyApp;

class LogoScene : public Scene {
public:
    explicit LogoScene(MyApp& app) : app(app) {}
    void onEnter() override;
    MyApp& app;
};

}  // namespace bv

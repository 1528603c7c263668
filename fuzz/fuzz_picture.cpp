// A picture file in the writable directory, as a download leaves it in the
// cache: the input's bytes are written there under a cache name, then loaded
// the way the engine loads a cached picture, shown on a sprite (plain and
// tinted) and drawn.
//
// A picture that loads must be one the header check let through, with the
// very size its header declared: a decoder that finds another size than the
// check read would get round the size limit.
#include <cstdint>

#include "FuzzWorld.h"
#include "bv/scene/Scene.h"
#include "bv/scene/Sprite.h"
#include "bv/storage/PictureCheck.h"

using namespace bv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto writable = fuzz::Scratch::get().fresh("writable");
    fuzz::World w(fuzz::fuzzDevice(writable));
    Engine& e = w.engine();
    const std::string path = e.files().writablePath() + "promo_en.png";
    fuzz::writeFile(path, data, size);
    const std::optional<PictureInfo> header = inspectPictureHeader(data, size);
    if (header && (header->width == 0 || header->height == 0)) __builtin_trap();

    auto scene = Scene::create();
    e.director().runWithScene(scene);
    w.driver.step(1);

    ImagePtr image = e.loadImage(path);
    if (!image) return 0;
    if (!header || !pictureRefusal(header).empty()) __builtin_trap();
    if (image->width() != static_cast<int>(header->width) || image->height() != static_cast<int>(header->height))
        __builtin_trap();
    image->pixel(0, 0);
    image->pixel(image->width() - 1, image->height() - 1);

    auto plain = Sprite::createWithImage(image);
    plain->setPosition(320, 568);
    scene->addChild(plain);
    auto tinted = Sprite::createWithImage(image);
    tinted->setPosition(100, 100);
    tinted->setColor({11, 12, 42});
    scene->addChild(tinted);
    w.driver.step(1);
    w.driver.render();
    return 0;
}

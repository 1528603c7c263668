#pragma once
#include "bv/core/Error.h"

namespace bv {

template <class T>
T* requireWidget(Node* root, const std::string& name, const std::string& layoutFile) {
    Node* n = root ? root->getChildByName(name) : nullptr;
    if (!n) raiseError("layout \"" + layoutFile + "\" has no widget \"" + name + "\"");
    T* t = dynamic_cast<T*>(n);
    if (!t) raiseError("layout \"" + layoutFile + "\": widget \"" + name + "\" is not of the kind this screen needs");
    return t;
}

}  // namespace bv

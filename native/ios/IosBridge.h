#pragma once
// iOS: class methods of the game's Objective-C classes, called by name.
//
// callStaticObjC(className, method, args) sends
//   +[className method]                 when there are no named arguments, or
//   +[className method:(NSDictionary*)] with the arguments as NSNumbers keyed by name.
// What comes back:
//   void                          -> no value
//   NSString                      -> text
//   NSNumber holding a BOOL       -> bool (Foundation keeps BOOLs as char-typed numbers,
//                                    so any char-typed NSNumber counts as a BOOL)
//   other NSNumber                -> int
//   nil                           -> no value
//   BOOL / bool / char return     -> bool (BOOL is a char type on some runtimes)
//   other integer return types    -> int (truncated to int)
// A missing class or class method, a method whose arguments do not fit, an
// unsupported return type or an exception raised by the method makes the call
// fail (ok = false) with one error line in the log. An object of another kind
// is ignored: the call succeeds with no value and the log says so.
//
// The files under native/ios are built without ARC.
#include "bv/core/Log.h"
#include "native/NativeBridge.h"

namespace bv {

class IosBridge : public NativeBridge {
public:
    explicit IosBridge(Log& log) : log_(log) {}
    // There is no Android side on iOS: always fails, logged.
    NativeResult callStaticJava(const std::string& className, const std::string& method,
                                const std::vector<int>& intArgs, const std::string& signature) override;
    NativeResult callStaticObjC(const std::string& className, const std::string& method,
                                const std::vector<NamedArg>& args) override;

private:
    NativeResult send(const std::string& call, const std::string& className, const std::string& method,
                      const std::vector<NamedArg>& args);
    NativeResult fail(const std::string& call, const std::string& why);

    Log& log_;
};

}  // namespace bv

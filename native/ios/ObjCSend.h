#pragma once
// Sends one class message and catches whatever it raises.
//
// This part is plain Objective-C on purpose: GCC's Objective-C++ cannot catch
// Objective-C exceptions with the GNU runtime (the C++ personality routine
// crashes on them), while frames compiled as Objective-C catch them fine. The
// same code serves Apple builds.
#import <Foundation/Foundation.h>

#ifdef __cplusplus
extern "C" {
#endif

// Sends `selector` to `target`, with `argument` as its one object argument
// when hasArgument is non-zero. returnType is the method's return type code:
// 'v' (void), '@' (object), or an integer code: c C B s S i I l L q Q.
// Returns 1 when the method returned: an object result is stored in
// *objectResult (as the method gave it, not retained), an integer result in
// *numberResult. Returns 0 when it raised: the raised object is in *raised.
// Returns -1 (sending nothing) for any other return type.
int bvObjCSend(Class target, SEL selector, id argument, int hasArgument, char returnType, id* objectResult,
               long long* numberResult, id* raised);

#ifdef __cplusplus
}
#endif

#import <Foundation/Foundation.h>

#include "native/ios/IosBridge.h"
#include "native/ios/ObjCSend.h"

#include <cstring>

namespace bv {

namespace {

// The type code of a method type encoding, past qualifiers such as const
// ('r') or oneway ('V'). The GNU runtime may follow it with frame offsets.
char typeCode(const char* encoding) {
    if (!encoding) return '\0';
    while (*encoding && std::strchr("rnNoORV", *encoding)) ++encoding;
    return *encoding;
}

// BOOL is signed char on Apple's older ABIs, bool on arm64 and unsigned char
// with the GNU runtime; Foundation's BOOL-holding numbers follow suit.
bool isBoolCode(char code) { return code == 'c' || code == 'C' || code == 'B'; }

std::string text(NSString* s) {
    const char* utf8 = s ? [s UTF8String] : nullptr;
    return utf8 ? std::string(utf8) : std::string();
}

NSString* nsString(const std::string& s) { return [NSString stringWithUTF8String:s.c_str()]; }

std::string describeRaised(id raised) {
    if ([raised isKindOfClass:[NSException class]]) {
        NSException* e = raised;
        return text([e name]) + ": " + text([e reason]);
    }
    return "a " + text(NSStringFromClass([raised class])) + ", which is not an NSException";
}

}  // namespace

NativeResult IosBridge::fail(const std::string& call, const std::string& why) {
    log_.error("native call failed: " + call + ": " + why);
    return {};
}

NativeResult IosBridge::callStaticJava(const std::string& className, const std::string& method,
                                       const std::vector<int>& intArgs, const std::string& signature) {
    return fail(describeJavaCall(className, method, intArgs, signature), "there is no Android side on iOS");
}

NativeResult IosBridge::callStaticObjC(const std::string& className, const std::string& method,
                                       const std::vector<NamedArg>& args) {
    const std::string call = describeObjCCall(className, method, args);
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NativeResult result = send(call, className, method, args);
    [pool drain];
    return result;
}

NativeResult IosBridge::send(const std::string& call, const std::string& className, const std::string& method,
                             const std::vector<NamedArg>& args) {
    NSString* name = nsString(className);
    Class cls = name ? NSClassFromString(name) : Nil;
    if (cls == Nil) return fail(call, "class " + className + " not found");

    const bool hasArgs = !args.empty();
    const std::string selectorName = hasArgs ? method + ":" : method;
    NSString* selectorText = nsString(selectorName);
    SEL selector = selectorText ? NSSelectorFromString(selectorText) : nullptr;
    if (!selector || ![cls respondsToSelector:selector])
        return fail(call, "class " + className + " has no class method +" + selectorName);

    NSMethodSignature* signature = [cls methodSignatureForSelector:selector];
    if (!signature) return fail(call, "no method signature for +" + selectorName);
    const NSUInteger expectedArgs = hasArgs ? 3 : 2;  // self, _cmd and the dictionary
    if ([signature numberOfArguments] != expectedArgs)
        return fail(call, "+" + selectorName + " does not take " + (hasArgs ? "one argument" : "no argument"));
    if (hasArgs && typeCode([signature getArgumentTypeAtIndex:2]) != '@')
        return fail(call, "+" + selectorName + " does not take an object argument");

    id dictionary = nil;
    if (hasArgs) {
        NSMutableDictionary* values = [NSMutableDictionary dictionaryWithCapacity:args.size()];
        for (const NamedArg& arg : args) {
            NSString* key = nsString(arg.name);
            if (!key) return fail(call, "argument name is not UTF-8 text");
            [values setObject:[NSNumber numberWithInt:arg.value] forKey:key];
        }
        dictionary = values;
    }

    const char returnCode = typeCode([signature methodReturnType]);
    id object = nil;
    long long number = 0;
    id raised = nil;
    const int sent = bvObjCSend(cls, selector, dictionary, hasArgs ? 1 : 0, returnCode, &object, &number, &raised);
    if (sent < 0)
        return fail(call, std::string("+") + selectorName + " returns an unsupported type '" + returnCode + "'");
    if (sent == 0) return fail(call, "raised " + describeRaised(raised));

    NativeResult result{true, {}};
    if (returnCode == '@') {
        if (object == nil) return result;
        if ([object isKindOfClass:[NSString class]]) {
            result.value = text(object);
        } else if ([object isKindOfClass:[NSNumber class]]) {
            NSNumber* n = object;
            if (isBoolCode(typeCode([n objCType])))
                result.value = static_cast<bool>([n boolValue]);
            else
                result.value = static_cast<int>([n intValue]);
        } else {
            log_.error("native call result ignored: " + call + " returned a " +
                       text(NSStringFromClass([object class])));
        }
    } else if (returnCode != 'v') {
        if (isBoolCode(returnCode))
            result.value = number != 0;
        else
            result.value = static_cast<int>(number);
    }
    return result;
}

}  // namespace bv

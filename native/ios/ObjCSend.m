#import "ObjCSend.h"

// The method's implementation, called as the function it really is.
#define BV_SEND(type)                                                                           \
    do {                                                                                        \
        if (hasArgument)                                                                        \
            *numberResult = (long long)((type(*)(id, SEL, id))raw)(target, selector, argument); \
        else                                                                                    \
            *numberResult = (long long)((type(*)(id, SEL))raw)(target, selector);               \
    } while (0)

int bvObjCSend(Class target, SEL selector, id argument, int hasArgument, char returnType, id* objectResult,
               long long* numberResult, id* raised) {
    *objectResult = nil;
    *numberResult = 0;
    *raised = nil;
    switch (returnType) {
        case 'v':
        case '@':
        case 'c':
        case 'C':
        case 'B':
        case 's':
        case 'S':
        case 'i':
        case 'I':
        case 'l':
        case 'L':
        case 'q':
        case 'Q':
            break;
        default:
            return -1;
    }
    IMP imp = [target methodForSelector:selector];
    if (imp == NULL) return -1;
    void (*raw)(void) = (void (*)(void))imp;
    @try {
        switch (returnType) {
            case 'v':
                if (hasArgument)
                    ((void (*)(id, SEL, id))raw)(target, selector, argument);
                else
                    ((void (*)(id, SEL))raw)(target, selector);
                break;
            case '@':
                if (hasArgument)
                    *objectResult = ((id(*)(id, SEL, id))raw)(target, selector, argument);
                else
                    *objectResult = ((id(*)(id, SEL))raw)(target, selector);
                break;
            case 'c':
                BV_SEND(signed char);
                break;
            case 'C':
                BV_SEND(unsigned char);
                break;
            case 'B':
                BV_SEND(_Bool);
                break;
            case 's':
                BV_SEND(short);
                break;
            case 'S':
                BV_SEND(unsigned short);
                break;
            case 'i':
                BV_SEND(int);
                break;
            case 'I':
                BV_SEND(unsigned int);
                break;
            case 'l':
                BV_SEND(long);
                break;
            case 'L':
                BV_SEND(unsigned long);
                break;
            case 'q':
                BV_SEND(long long);
                break;
            case 'Q':
                BV_SEND(unsigned long long);
                break;
        }
    } @catch (id thrown) {
        *raised = thrown;
        return 0;
    }
    return 1;
}

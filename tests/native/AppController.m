// Stand-in for the game's iOS controller: records each class message it
// gets and answers like the real one would.
#import <Foundation/Foundation.h>

#include <stdlib.h>
#include <string.h>

static NSMutableArray* recordedCalls = nil;

static void record(NSString* call) {
    if (!recordedCalls) recordedCalls = [[NSMutableArray alloc] init];
    [recordedCalls addObject:call];
}

// "name:{key=value, ...}" with the keys sorted.
static void recordWithArgs(NSString* name, NSDictionary* args) {
    NSMutableArray* parts = [NSMutableArray array];
    NSArray* keys = [[args allKeys] sortedArrayUsingSelector:@selector(compare:)];
    for (NSUInteger i = 0; i < [keys count]; ++i) {
        id key = [keys objectAtIndex:i];
        id value = [args objectForKey:key];
        if ([value isKindOfClass:[NSNumber class]])
            [parts addObject:[NSString stringWithFormat:@"%@=%d", key, [value intValue]]];
        else
            [parts addObject:[NSString stringWithFormat:@"%@=<%@>", key, NSStringFromClass([value class])]];
    }
    record([NSString stringWithFormat:@"%@:{%@}", name, [parts componentsJoinedByString:@", "]]);
}

char* bvTestAppControllerTakeCalls(void) {
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSString* joined = recordedCalls ? [recordedCalls componentsJoinedByString:@";"] : @"";
    char* out = strdup([joined UTF8String]);
    [recordedCalls removeAllObjects];
    [pool drain];
    return out;
}

@interface AppController : NSObject
@end

@implementation AppController

// Sister games: is each one installed?
+ (NSString*)getKaInfo {
    record(@"getKaInfo");
    return @"NO";
}
+ (NSString*)getMuInfo {
    record(@"getMuInfo");
    return @"YES";
}
+ (NSString*)getPeInfo {
    record(@"getPeInfo");
    [NSException raise:@"PeLookupFailed" format:@"store %@ unreachable", @"lookup"];
    return @"NO";
}
+ (NSString*)getRoInfo {
    record(@"getRoInfo");
    return @"NO";
}
+ (NSString*)getNeInfo {
    record(@"getNeInfo");
    return @"YES";
}

+ (NSString*)getPackageName {
    record(@"getPackageName");
    return @"org.example.bv";
}
+ (void)showGameCenter {
    record(@"showGameCenter");
}
+ (void)submitLeaderboard1:(NSDictionary*)args {
    recordWithArgs(@"submitLeaderboard1", args);
}
+ (void)shareAction:(NSDictionary*)args {
    recordWithArgs(@"shareAction", args);
}
+ (void)sendImageContent:(NSDictionary*)args {
    recordWithArgs(@"sendImageContent", args);
}
+ (void)showInterstitial {
    record(@"showInterstitial");
}
+ (void)hideAds {
    record(@"hideAds");
}
+ (void)showAds {
    record(@"showAds");
}

// Answers of other kinds, for the tests of result conversion.
+ (NSNumber*)soundVolume {
    record(@"soundVolume");
    return [NSNumber numberWithInt:70];
}
+ (NSNumber*)isMuted {
    record(@"isMuted");
    return [NSNumber numberWithBool:YES];
}
+ (BOOL)hasGameCenter {
    record(@"hasGameCenter");
    return YES;
}
+ (BOOL)hasCloud {
    record(@"hasCloud");
    return NO;
}
+ (int)launchCount {
    record(@"launchCount");
    return 42;
}
+ (long long)bestTime {
    record(@"bestTime");
    return -9;
}
+ (id)nothing {
    record(@"nothing");
    return nil;
}
+ (NSArray*)friends {
    record(@"friends");
    return [NSArray arrayWithObject:@"a friend"];
}
+ (double)ratio {
    record(@"ratio");
    return 0.5;
}
+ (NSNumber*)scoreFor:(NSDictionary*)args {
    recordWithArgs(@"scoreFor", args);
    return [NSNumber numberWithInt:[[args objectForKey:@"level"] intValue] * 100];
}

// Ways for a call not to fit.
+ (void)takesInt:(int)value {
    record([NSString stringWithFormat:@"takesInt:%d", value]);
}
+ (void)throwsString {
    record(@"throwsString");
    @throw @"not an exception";
}
- (void)instanceOnly {
    record(@"instanceOnly");
}

@end

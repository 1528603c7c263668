#pragma once
// HTTP on the desktop: libcurl's multi interface, polled from the frame loop.
#include <memory>

#include "bv/net/HttpClient.h"

namespace bv {

std::unique_ptr<HttpClient> makeCurlHttpClient(HttpTimeouts timeouts = {});

}  // namespace bv

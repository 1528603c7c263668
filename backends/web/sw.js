// The page's offline copy: this version's files in a cache named by the
// build's content hash. The page itself comes from the network while there
// is one (so a new build is the one the next load runs), else from the
// cache; the other files are named by their content and come from the cache.
// A new version's worker takes over at once and drops the caches of the old.
const CACHE = "bv-@BUILD@";
const FILES = @FILES@;
const PAGE = "./";
// A network that does not answer in this long counts as none.
const PAGE_WAIT_MS = 4000;

self.addEventListener("install", (event) => {
  event.waitUntil(
    caches
      .open(CACHE)
      // The page is asked for again; the files named by their content come
      // from the browser's own cache when the page has just loaded them.
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: f === PAGE ? "no-cache" : "default" }))))
      .then(() => self.skipWaiting()),
  );
});

self.addEventListener("activate", (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith("bv-") && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()),
  );
});

function fromNetwork(request) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("no answer")), PAGE_WAIT_MS);
    fetch(request).then(
      (response) => {
        clearTimeout(timer);
        resolve(response);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const name = url.pathname.slice(url.pathname.lastIndexOf("/") + 1);
  if (request.mode === "navigate" || name === "" || name === "index.html") {
    event.respondWith(
      fromNetwork(request).catch(() =>
        caches.open(CACHE).then((cache) => cache.match(PAGE)).then((r) => r || Response.error()),
      ),
    );
    return;
  }
  event.respondWith(
    caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))),
  );
});

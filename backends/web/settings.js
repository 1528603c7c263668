// The settings every tab of the page shares (WebSettings.cpp): one record in
// the browser's IndexedDB holding the settings file. Before main runs, the
// record becomes this tab's copy; each change is merged into the record
// inside one read-write transaction, which the browser runs for one tab at a
// time; a tab that stored tells the others, which take the record as their
// copy.
Module.bvSettingsShared = false;
Module.bvSettingsMerging = false;
Module.bvSettingsAgain = false;
(function () {
  const DB = "bv-settings";
  const STORE = "files";
  const KEY = "settings.sqlite3";
  const LOCAL = "/bv-settings/settings.sqlite3";
  const SHARED = "/bv-settings/shared.sqlite3";
  let opened = null;
  const open = function () {
    if (!opened)
      opened = new Promise(function (resolve, reject) {
        const req = indexedDB.open(DB, 1);
        req.onblocked = function () {
          reject(new Error("the storage is blocked by another tab"));
        };
        req.onupgradeneeded = function () {
          if (!req.result.objectStoreNames.contains(STORE)) req.result.createObjectStore(STORE);
        };
        req.onsuccess = function () {
          resolve(req.result);
        };
        req.onerror = function () {
          reject(req.error);
        };
      });
    return opened;
  };
  const errorText = function (e) {
    return String(e && e.message ? e.message : e);
  };
  const channel = typeof BroadcastChannel === "function" ? new BroadcastChannel(DB) : null;

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir("/bv-settings");
    try {
      // A browser that refuses the storage may throw at the mere look.
      if (typeof indexedDB === "undefined" || !indexedDB) return;
    } catch (e) {
      return;
    }
    addRunDependency("bv-settings");
    open()
      .then(function (db) {
        return new Promise(function (resolve, reject) {
          const get = db.transaction(STORE, "readonly").objectStore(STORE).get(KEY);
          get.onsuccess = function () {
            resolve(get.result);
          };
          get.onerror = function () {
            reject(get.error);
          };
        });
      })
      .then(
        function (bytes) {
          if (bytes) FS.writeFile(LOCAL, bytes);
          Module.bvSettingsShared = true;
        },
        function (e) {
          console.error("[ERR] settings: the browser's storage cannot be read (" + errorText(e) + "); this tab keeps its own");
        },
      )
      .finally(function () {
        removeRunDependency("bv-settings");
      });
  });

  // One merge at a time in a tab; changes made meanwhile take one more.
  Module.bvSettingsMerge = function () {
    if (!Module.bvSettingsShared) return;
    if (Module.bvSettingsMerging) {
      Module.bvSettingsAgain = true;
      return;
    }
    Module.bvSettingsMerging = true;
    let merged = false;
    let stored = false;
    open()
      .then(function (db) {
        return new Promise(function (resolve, reject) {
          const tx = db.transaction(STORE, "readwrite");
          const files = tx.objectStore(STORE);
          const get = files.get(KEY);
          get.onsuccess = function () {
            // Still inside the transaction: no other tab reads or writes the
            // record until it ends.
            try {
              FS.unlink(SHARED);
            } catch (e) {}
            if (get.result) FS.writeFile(SHARED, get.result);
            merged = true;
            if (Module._bv_settings_merge()) {
              files.put(FS.readFile(LOCAL), KEY);
              stored = true;
            }
          };
          tx.oncomplete = function () {
            resolve();
          };
          tx.onerror = tx.onabort = function () {
            reject(tx.error);
          };
        });
      })
      .then(
        function () {
          if (merged) Module._bv_settings_merged(1);
          if (stored && channel) channel.postMessage("stored");
        },
        function (e) {
          if (merged) Module._bv_settings_merged(0);
          console.error("[ERR] settings: cannot save to the browser's storage (" + errorText(e) + "); tried again at the next change");
        },
      )
      .finally(function () {
        Module.bvSettingsMerging = false;
        if (Module.bvSettingsAgain) {
          Module.bvSettingsAgain = false;
          Module.bvSettingsMerge();
        }
      });
  };
  // True while a change of this tab is not in the shared record yet.
  Module.bvSettingsBusy = function () {
    return Module.bvSettingsMerging || Module.bvSettingsAgain;
  };

  // Another tab stored: take the record as this tab's copy. So does a tab
  // that comes back into sight (a message may have been missed while it was
  // frozen).
  const refresh = function () {
    if (Module._bv_settings_merge) Module.bvSettingsMerge();
  };
  if (channel) channel.onmessage = refresh;
  if (typeof document !== "undefined")
    document.addEventListener("visibilitychange", function () {
      if (document.visibilityState === "visible") refresh();
    });
})();

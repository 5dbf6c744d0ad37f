// The engine's side of its JavaScript hosts, run before the module loads.
// In a Web Worker started by a page: each message is a command line, each
// output line is posted back as one string. Under Node (`node ormolith.js`,
// the package's command): standard input and output, as a native engine.
// The engine's own threads load this file too; they are left alone.
(function () {
  if (Module['ENVIRONMENT_IS_PTHREAD']) return;
  var isNode =
    typeof process == 'object' && typeof process.versions == 'object' && typeof process.versions.node == 'string';
  var isWorker = !isNode && typeof importScripts == 'function';
  if (!isNode && !isWorker) return;
  var singleThreaded = typeof ormolithSingleThreaded != 'undefined';
  var wasmName = singleThreaded ? 'ormolith-single.wasm' : 'ormolith.wasm';

  // Input that arrives before the module is ready waits here, in order. The
  // engine gets bytes, not lines: it splits them at LF, CR LF or a lone CR,
  // and keeps every other byte (NUL included) as a native engine does.
  var pending = [];
  var ready = false;
  var ended = false;
  // Handed over in pieces, so that a huge message never needs a huge copy.
  var PieceBytes = 1 << 20;
  function pushBytes(bytes) {
    if (!ready) return void pending.push(bytes);
    for (var start = 0; start < bytes.length; start += PieceBytes) {
      var piece = bytes.subarray(start, Math.min(bytes.length, start + PieceBytes));
      var address = Module['_malloc'](piece.length);
      if (!address) throw new Error('the engine has no memory left for its input');
      // A fresh view: the memory may have grown (and been replaced) since the last one.
      new Uint8Array(wasmMemory.buffer, address, piece.length).set(piece);
      Module['_ormolith_push_input'](address, piece.length);
      Module['_free'](address);
    }
  }
  function endInput() {
    if (ready) Module['_ormolith_end_input']();
    else ended = true;
  }
  Module['onRuntimeInitialized'] = function () {
    ready = true;
    pending.forEach(pushBytes);
    pending = [];
    if (ended) endInput();
  };

  // The one message a page gets when the engine cannot start: the cause, then
  // the worker ends (the contract the wrapper and the page rely on).
  var LoadFailure = 'info string Error: the engine failed to load: ';
  // After loading, a fault the engine cannot survive (memory exhausted, say).
  var Stopped = 'info string Error: the engine stopped: ';
  function abortLine(what) {
    return (ready ? Stopped : LoadFailure) + String(what);
  }

  if (isWorker) {
    var encoder = new TextEncoder();
    Module['print'] = function (line) {
      postMessage(line);
    };
    Module['printErr'] = function (line) {
      postMessage(line);
    };
    // A message may hold several lines; the engine splits them as it reads.
    self.onmessage = function (event) {
      pushBytes(encoder.encode(String(event.data) + '\n'));
    };
    Module['onExit'] = function () {
      self.close();
    };
    var failed = false;
    function fail(line) {
      if (failed) return;
      failed = true;
      self.onmessage = null;
      postMessage(line);
      self.close();
    }
    function failToLoad(cause) {
      fail(LoadFailure + cause);
    }
    if (!singleThreaded && typeof SharedArrayBuffer == 'undefined') {
      failToLoad('SharedArrayBuffer is not available: the page is not cross-origin isolated');
      throw new Error('no shared memory');
    }
    // The module is fetched and compiled here rather than by the loader, so that
    // a missing or damaged file is named at once instead of the engine staying
    // silent.
    Module['instantiateWasm'] = function (imports, receiveInstance) {
      var url = new URL(wasmName, self.location.href).href;
      function unreadable(error) {
        throw new Error(wasmName + ': ' + ((error && error.message) || error));
      }
      fetch(url, { credentials: 'same-origin' })
        .then(function (response) {
          if (!response.ok) throw new Error(wasmName + ': HTTP ' + response.status + ' ' + response.statusText);
          return response.arrayBuffer().catch(unreadable);
        }, unreadable)
        .then(function (bytes) {
          return WebAssembly.instantiate(bytes, imports);
        })
        .then(function (result) {
          receiveInstance(result.instance, result.module);
        })
        .catch(function (error) {
          var name = error && error.name && error.name !== 'Error' ? error.name + ': ' : '';
          failToLoad((name + ((error && error.message) || error)).trim());
        });
      return {};
    };
    Module['onAbort'] = function (what) {
      fail(abortLine(what));
    };
    return;
  }

  var fs = require('fs');
  var path = require('path');
  // Files the engine opens by name (the book, the logs) are the working
  // folder's and those below it: the folder is mounted as the engine's own,
  // and nothing outside it is reachable (an absolute name or one that climbs
  // out with .. names a file of the engine's empty in-memory tree instead).
  Module['preRun'] = [
    function () {
      FS.mkdir('/working');
      FS.mount(NODEFS, { root: process.cwd() }, '/working');
      FS.chdir('/working');
    },
  ];
  // Handing over the module's bytes keeps the loader away from fetch(), which
  // Node has too but cannot use on a file path.
  try {
    Module['wasmBinary'] = fs.readFileSync(path.join(__dirname, wasmName));
  } catch (error) {
    process.stdout.write(LoadFailure + wasmName + ': ' + error.message + '\n');
    process.exit(1);
  }
  Module['onAbort'] = function (what) {
    process.stdout.write(abortLine(what) + '\n');
  };

  // Blocking writes, waiting out a full pipe; a reader that has gone away
  // ends the engine.
  function writeAll(fd, text) {
    var bytes = Buffer.from(text + '\n');
    for (var done = 0; done < bytes.length;) {
      try {
        done += fs.writeSync(fd, bytes, done);
      } catch (e) {
        if (e.code === 'EPIPE') process.exit(0);
        if (e.code !== 'EAGAIN') throw e;
      }
    }
  }
  Module['print'] = function (line) {
    writeAll(1, line);
  };
  Module['printErr'] = function (line) {
    writeAll(2, line);
  };

  // With arguments the engine runs them as one command and reads no input.
  if (process.argv.length > 2) return;
  process.stdin.on('data', pushBytes);
  process.stdin.on('end', endInput);
})();

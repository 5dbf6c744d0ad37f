// The engine's side of its JavaScript hosts, run before the module loads.
// In a Web Worker started by a page: each message is a command line, each
// output line is posted back as one string. Under Node (`node ormolith.js`,
// the package's command): standard input and output, as a native engine.
// The engine's own threads load this file too; they are left alone.
(function () {
  if (Module['ENVIRONMENT_IS_PTHREAD']) return;
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string';
  var isWorker = !isNode && typeof importScripts == 'function';
  if (!isNode && !isWorker) return;

  // Lines that arrive before the module is ready wait here, in order.
  var pending = [];
  var ready = false;
  var ended = false;
  function pushLine(line) {
    if (ready) Module['ccall']('ormolith_push_line', null, ['string'], [line]);
    else pending.push(line);
  }
  function endInput() {
    if (ready) Module['ccall']('ormolith_end_input', null, [], []);
    else ended = true;
  }
  Module['onRuntimeInitialized'] = function () {
    ready = true;
    pending.forEach(pushLine);
    pending = [];
    if (ended) endInput();
  };

  if (isWorker) {
    Module['print'] = function (line) { postMessage(line); };
    Module['printErr'] = function (line) { postMessage(line); };
    // A message may hold several lines; the engine splits them as it reads.
    self.onmessage = function (event) { pushLine(String(event.data)); };
    Module['onExit'] = function () { self.close(); };
    return;
  }

  var fs = require('fs');
  var path = require('path');
  // Files the engine opens by a relative name (the book, the logs) are found
  // from the working folder, as by the native engine.
  Module['preRun'] = [function () {
    FS.mkdir('/host');
    FS.mount(NODEFS, { root: '/' }, '/host');
    FS.chdir('/host' + process.cwd());
  }];
  // Handing over the module's bytes keeps the loader away from fetch(), which
  // Node has too but cannot use on a file path.
  Module['wasmBinary'] = fs.readFileSync(path.join(__dirname, 'ormolith.wasm'));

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
  Module['print'] = function (line) { writeAll(1, line); };
  Module['printErr'] = function (line) { writeAll(2, line); };

  // With arguments the engine runs them as one command and reads no input.
  if (process.argv.length > 2) return;
  var rest = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', function (chunk) {
    var lines = (rest + chunk).split('\n');
    rest = lines.pop();
    lines.forEach(pushLine);
  });
  process.stdin.on('end', function () {
    if (rest !== '') pushLine(rest);
    endInput();
  });
})();

// The page's worker: runs the engine's calls, one at a time, each in a fresh
// folder of the module's file system, and answers with the exit status, the
// two streams and every file the call left, as bytes. The engine's module
// (LadderEngine) and its WebAssembly bytes (LADDER_ENGINE_WASM, base64) are
// put in front of this script when the page is assembled.
'use strict';

let output = null;  // the streams of the call that runs
let runs = 0;

const engine = LadderEngine({
  wasmBinary: Uint8Array.from(atob(LADDER_ENGINE_WASM), (c) => c.charCodeAt(0)),
  stdout: (byte) => { if (byte !== null && output) output.stdout.push(byte); },
  stderr: (byte) => { if (byte !== null && output) output.stderr.push(byte); },
});

const utf8 = new TextDecoder('utf-8');

// Every file under `dir`, by its path relative to the call's folder.
function filesUnder(FS, dir, prefix, files) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    const mode = FS.stat(path).mode;
    if (FS.isDir(mode)) filesUnder(FS, path, prefix + name + '/', files);
    else if (FS.isFile(mode)) files[prefix + name] = FS.readFile(path);
  }
  return files;
}

function removeTree(FS, dir) {
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    if (FS.isDir(FS.stat(path).mode)) removeTree(FS, path);
    else FS.unlink(path);
  }
  FS.rmdir(dir);
}

// NUL-terminated UTF-8 copies of `texts` for the call, freed after it.
function withStrings(m, texts, call) {
  const pointers = texts.map((text) => {
    const size = m.lengthBytesUTF8(text) + 1;
    const at = m._malloc(size);
    m.stringToUTF8(text, at, size);
    return at;
  });
  try {
    return call(...pointers);
  } finally {
    pointers.forEach((at) => m._free(at));
  }
}

// ladder-design with these arguments in the current folder: its status.
function runDesigner(m, args) {
  return withStrings(m, ['ladder-design', ...args], (...pointers) => {
    const argv = m._malloc(4 * (pointers.length + 1));  // argv as C takes it, ending in a null pointer
    pointers.forEach((at, i) => m.HEAP32[(argv >> 2) + i] = at);
    m.HEAP32[(argv >> 2) + pointers.length] = 0;
    try {
      return m._LadderDesign(pointers.length, argv);
    } finally {
      m._free(argv);
    }
  });
}

// A folder of a name not taken (the file system is the module's, in
// memory): a call's own, or beside it the exact ladder's of a request of
// standard parts.
function freshFolder(FS, stem) {
  for (;;) {
    const dir = stem + (++runs);
    try {
      FS.mkdir(dir);
      return dir;
    } catch (error) {
      if (!FS.analyzePath(dir).exists) throw error;
    }
  }
}

// Removes what a call left beside the folders that were there before it.
function removeAllBut(FS, kept) {
  for (const name of FS.readdir('/')) {
    if (name === '.' || name === '..' || kept.has(name)) continue;
    const path = '/' + name;
    if (FS.isDir(FS.lstat(path).mode)) removeTree(FS, path); else FS.unlink(path);
  }
}

// Runs `body` in a fresh folder holding `inputs`; the streams and the
// folder's files afterwards, whatever the body did. Nothing the call made
// outlives it, so that no call depends on an earlier one.
function inFreshFolder(m, inputs, body) {
  const FS = m.FS;
  const before = new Set(FS.readdir('/'));
  const dir = freshFolder(FS, '/run');
  FS.chdir(dir);
  output = { stdout: [], stderr: [] };
  try {
    // Only plain names, which stay in the folder: a dropped file named
    // "../run2/x" or "/x" is no value file and is not written anywhere.
    for (const [name, bytes] of Object.entries(inputs)) {
      if (/^[^/\\]+$/.test(name) && name !== '.' && name !== '..') FS.writeFile(name, bytes);
    }
    const extra = body(dir);
    return {
      stdout: utf8.decode(new Uint8Array(output.stdout)),
      stderr: utf8.decode(new Uint8Array(output.stderr)),
      files: filesUnder(FS, dir, '', {}),
      ...extra,
    };
  } finally {
    output = null;
    FS.chdir('/');
    removeAllBut(FS, before);
  }
}

// The designer's options that name a file or a folder to write.
const kPathOptions = ['-C', '--schematic', '--kicad'];

// Each path the arguments give those options, as the command line reads
// them ("-C dir", "-Cdir", "--schematic file", "--schematic=file").
function pathsIn(args) {
  const paths = [];
  args.forEach((arg, i) => {
    for (const option of kPathOptions) {
      const glued = option.startsWith('--') ? option + '=' : option;
      if (arg === option && i + 1 < args.length) paths.push([option, args[i + 1]]);
      else if (arg.startsWith(glued) && arg.length > glued.length) paths.push([option, arg.slice(glued.length)]);
    }
  });
  return paths;
}

// True for a relative path that never climbs out of the folder it starts in.
function staysInside(path) {
  if (path.startsWith('/')) return false;
  let depth = 0;
  for (const part of path.split('/')) {
    if (part === '..') --depth; else if (part !== '' && part !== '.') ++depth;
    if (depth < 0) return false;
  }
  return true;
}

// Why the page will not run these arguments, as the designer's own usage
// refusal (status 2) would read; null when it will. A NUL would end the
// argument where C reads it, and a path outside the call's folder would
// leave files that a later call finds.
function refusalOf(args) {
  const cut = args.findIndex((arg) => arg.includes('\0'));
  if (cut >= 0) return `argument ${cut + 1} holds a NUL character, which no command line can pass`;
  for (const [option, path] of pathsIn(args)) {
    if (!staysInside(path)) {
      return `${option} ${path}: outside the folder each call of the page writes in: give a relative path ` +
             'that stays inside it';
    }
  }
  return null;
}

// The folder a design's value files went to: the -C argument's, or the call's.
function valueFolder(dir, args) {
  const at = args.lastIndexOf('-C');
  if (at < 0 || at + 1 >= args.length) return dir;
  return args[at + 1].startsWith('/') ? args[at + 1] : dir + '/' + args[at + 1];
}

// A decade either side of the band's edges, as the design record gives
// them in hertz (the record is the engine's own JSON), and the frequency
// the parts' Q holds at: the band's centre, or its cut-off.
function bandView(FS, points) {
  const band = JSON.parse(utf8.decode(FS.readFile('ladder-design.json'))).request.band;
  const hertz = Object.entries(band).filter(([key]) => key.endsWith('_hz')).map(([, value]) => value);
  return { from: Math.max(1, Math.min(...hertz) / 10), to: Math.max(...hertz) * 10, points,
           qHz: band.centre_hz ?? band.fc_hz };
}

// The curves of the view, with the parts' Q typed (view.q, texts the engine
// reads; without a design's band, at the view's middle), and for the
// page's own designs the same analysis, once, as files to download (the
// Touchstone file and the CSV).
function response(m, view) {
  if (!view) return undefined;
  const span = view.band ? bandView(m.FS, view.points) : view;
  const q = view.q || { coil: '', capacitor: '' };
  const qHz = span.qHz || Math.sqrt(span.from * span.to);
  return withStrings(m, [q.coil, q.capacitor], (coil, capacitor) => {
    const curves = JSON.parse(m.UTF8ToString(m._LadderResponse(span.from, span.to, span.points, coil, capacitor,
                                                               qHz, view.files ? 1 : 0)));
    return { span, ...curves };
  });
}

// The standard-parts options, which make the rounded ladder of a request.
const kPartsOptions = { '--series': 1, '--only': 1, '--rounding': 1, '--pairs': 0, '--must-meet': 0 };

// The request without them: the exact ladder, or null for a request of exact values.
function exactRequest(args) {
  const exact = [];
  let dropped = false;
  for (let i = 0; i < args.length; ++i) {
    if (args[i] in kPartsOptions) {
      dropped = true;
      i += kPartsOptions[args[i]];
    } else if (args[i] !== '--schematic') {
      exact.push(args[i]);
    } else {
      ++i;  // the drawing is the rounded ladder's
    }
  }
  return dropped ? exact : null;
}

// The curves of the exact ladder of a standard-parts request over `span`,
// designed in a folder of its own whose files and streams are dropped.
function exactResponse(m, args, span, view) {
  const exact = exactRequest(args);
  if (!exact) return undefined;
  const FS = m.FS;
  const before = output, back = FS.cwd();
  const dir = freshFolder(FS, '/exact');
  FS.chdir(dir);
  output = { stdout: [], stderr: [] };
  try {
    if (runDesigner(m, exact) !== 0) return undefined;
    FS.chdir(valueFolder(dir, exact));
    if (m._LadderNetlist() !== 0) return undefined;
    return response(m, { ...span, q: view.q });
  } finally {
    output = before;
    FS.chdir(back);
    removeTree(FS, dir);
  }
}

// The designer's status for a request it refuses to run.
const kUsageStatus = 2;

const calls = {
  // ladder-design's command line; when it designs, the core's netlist of
  // the value files and the analysis of the ladder as written.
  design(m, { args, view }) {
    const refusal = refusalOf(args);
    if (refusal) return { status: kUsageStatus, stdout: '', stderr: `ladder-design: ${refusal}\n`, files: {} };
    return inFreshFolder(m, {}, (dir) => {
      const status = runDesigner(m, args);
      if (status !== 0) return { status };
      const folder = valueFolder(dir, args);
      m.FS.chdir(folder);
      const before = output;
      output = { stdout: [], stderr: [] };  // the core is silent when it writes
      const netlistStatus = m._LadderNetlist();
      const core = output;
      output = before;
      const result = { status, netlistStatus, response: netlistStatus === 0 ? response(m, view) : undefined };
      if (netlistStatus !== 0) result.netlistStderr = utf8.decode(new Uint8Array(core.stderr));
      m.FS.chdir(dir);
      if (result.response && view.exact) result.exactResponse = exactResponse(m, args, result.response.span, view);
      return result;
    });
  },
  // ladder on the value files given (name to bytes).
  netlist(m, { files, view }) {
    return inFreshFolder(m, files, () => {
      const status = m._LadderNetlist();
      return { status, response: status === 0 ? response(m, view) : undefined };
    });
  },
};

onmessage = async ({ data }) => {
  const m = await engine;
  try {
    postMessage({ id: data.id, result: calls[data.kind](m, data) });
  } catch (error) {
    const errno = error.errno !== undefined ? ` (errno ${error.errno})` : '';  // a file system error's own number
    postMessage({ id: data.id, failure: String(error) + errno });
  }
};

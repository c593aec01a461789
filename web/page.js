// The page: asks the worker and draws what it answers. Every number shown
// comes from the engine (the C++ of the command line); this script only
// builds the request's arguments, places the messages and plots the curves.
'use strict';

// The request's fields, in the command line's names. `word`: a positional
// choice; `number`: passed as typed, to the command line's one number
// reader; `choice` with '' for "not given"; `flag`: given or not.
const FIELDS = [
  { name: 'class', kind: 'word', label: 'Class', choices: ['lowpass', 'highpass', 'bandpass', 'bandstop'] },
  { name: 'response', kind: 'word', label: 'Response',
    choices: ['butterworth', 'chebyshev', 'bessel', 'legendre', 'gaussian', 'linear-phase', 'inverse-chebyshev',
              'cauer'] },
  { name: 'order', kind: 'number', label: 'Order (--order)', initial: '5' },
  { name: 'fc', kind: 'number', label: 'Cut-off, low- and high-pass (--fc)', initial: '10meg' },
  { name: 'f1', kind: 'number', label: 'Lower band edge (--f1)' },
  { name: 'f2', kind: 'number', label: 'Upper band edge (--f2)' },
  { name: 'ripple', kind: 'number', label: 'Pass-band ripple, dB (--ripple)' },
  { name: 'stopband', kind: 'number', label: 'Stop-band attenuation, dB (--stopband)' },
  { name: 'fs', kind: 'number', label: 'Stop-band edge (--fs)' },
  { name: 'fs1', kind: 'number', label: 'Lower stop-band edge (--fs1)' },
  { name: 'fs2', kind: 'number', label: 'Upper stop-band edge (--fs2)' },
  { name: 'selectivity', kind: 'number', label: 'Selectivity (--selectivity)' },
  { name: 'phase-error', kind: 'number', label: 'Phase error, degrees (--phase-error)' },
  { name: 'modified', kind: 'choice', label: 'Even-order cauer (--modified)', choices: ['', 'b', 'c'] },
  { name: 'r', kind: 'number', label: 'Source resistance, ohms (--r)' },
  { name: 'load', kind: 'number', label: 'Load resistance, ohms (--load)' },
  { name: 'first', kind: 'choice', label: 'First arm (--first)', choices: ['', 'shunt', 'series'] },
  { name: 'form', kind: 'choice', label: 'Band-pass form (--form)', choices: ['', 'ladder', 'coupled'] },
  { name: 'resonator-l', kind: 'number', label: 'Resonator inductance (--resonator-l)' },
  { name: 'series', kind: 'choice', label: 'Standard parts (--series)',
    choices: ['', 'E6', 'E12', 'E24', 'E48', 'E96', 'E192'] },
  { name: 'only', kind: 'choice', label: 'Only these of standard parts (--only)', choices: ['', 'capacitors', 'coils'] },
  { name: 'rounding', kind: 'choice', label: 'Rounding (--rounding)', choices: ['', 'search', 'nearest'] },
  { name: 'pairs', kind: 'flag', label: 'Pairs of parts (--pairs)' },
  { name: 'must-meet', kind: 'flag', label: 'Must meet the request (--must-meet)' },
  // The curves' part losses, as ladder-sim's --q-l and --q-c take them (at
  // the band's centre, or the cut-off): not the designer's.
  { name: 'q-l', kind: 'number', analysis: true, label: 'Coil Q for the curves (--q-l)' },
  { name: 'q-c', kind: 'number', analysis: true, label: 'Capacitor Q for the curves (--q-c)' },
];

const $ = (id) => document.getElementById(id);
const controls = {};

function makeField(field) {
  const row = document.createElement('div');
  row.className = 'field';
  const label = document.createElement('label');
  const id = 'field-' + field.name;
  label.htmlFor = id;
  label.textContent = field.label;
  let control;
  if (field.kind === 'word' || field.kind === 'choice') {
    control = document.createElement('select');
    for (const choice of field.choices) {
      const option = document.createElement('option');
      option.value = choice;
      option.textContent = choice === '' ? '(not given)' : choice;
      control.append(option);
    }
  } else {
    control = document.createElement('input');
    control.type = field.kind === 'flag' ? 'checkbox' : 'text';
    if (field.kind === 'number') {
      control.autocomplete = 'off';
      control.spellcheck = false;
      if (field.initial) control.value = field.initial;
    }
  }
  control.id = id;
  control.name = field.name;
  const error = document.createElement('span');
  error.className = 'field-error';
  error.id = id + '-error';
  error.setAttribute('aria-live', 'polite');
  control.setAttribute('aria-describedby', error.id);
  row.append(label, control, error);
  controls[field.name] = { field, control, error };
  return row;
}

function valueOf(name) {
  const { field, control } = controls[name];
  return field.kind === 'flag' ? control.checked : control.value.trim();
}

// ladder-design's arguments for the form as it stands.
function requestArguments() {
  const args = [];
  for (const field of FIELDS) {
    if (field.analysis) continue;
    const value = valueOf(field.name);
    if (field.kind === 'word') args.push(value);
    else if (field.kind === 'flag') { if (value) args.push('--' + field.name); }
    else if (value !== '') args.push('--' + field.name, value);
  }
  return args;
}

// The form's state in the page's address, so that a design is shared as a link.
function saveToAddress() {
  const state = new URLSearchParams();
  for (const field of FIELDS) {
    const value = valueOf(field.name);
    if (value !== '' && value !== false) state.set(field.name, value === true ? '1' : value);
  }
  history.replaceState(null, '', '#' + state.toString());
}

function loadFromAddress() {
  if (!location.hash) return;
  const state = new URLSearchParams(location.hash.slice(1));
  for (const field of FIELDS) {
    const { control } = controls[field.name];
    const value = state.get(field.name);
    if (field.kind === 'flag') control.checked = value === '1';
    else if (field.kind === 'number') control.value = value ?? '';
    else if (value !== null && field.choices.includes(value)) control.value = value;
    else if (field.kind === 'choice') control.value = '';
  }
}

// A word as a POSIX shell reads it back.
function shellWord(word) {
  return /^[A-Za-z0-9_.,:=+\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

// The worker and its answers, by the id of the question.
const worker = new Worker(URL.createObjectURL(new Blob([$('worker-source').textContent],
                                                         { type: 'text/javascript' })));
const waiting = new Map();
let asked = 0;
worker.onmessage = ({ data }) => {
  const { resolve, reject } = waiting.get(data.id);
  waiting.delete(data.id);
  if (data.failure) reject(new Error(data.failure)); else resolve(data.result);
};
function ask(kind, message) {
  return new Promise((resolve, reject) => {
    const id = ++asked;
    waiting.set(id, { resolve, reject });
    worker.postMessage({ id, kind, ...message });
  });
}

// The points of a plotted curve: smooth on a plot of some 760 pixels.
const kPoints = 600;
// The page asks for the schematic too, which it shows and offers.
const kSchematic = ['--schematic', 'ladder.svg'];
// A request is designed once the typing pauses this long, not at every key.
const kTypingPauseMs = 30;
// Dropped value files have no band to centre on: the netlist's own sweep.
const kWideView = { from: 5, to: 100e6, points: kPoints };

// A tick's label on the frequency axis: 1k, 10M, as the eye reads them.
function hertzLabel(hz) {
  if (hz === null) return '';  // a tick uPlot leaves unlabelled
  for (const [factor, prefix] of [[1e9, 'G'], [1e6, 'M'], [1e3, 'k']]) {
    if (hz >= factor) return +(hz / factor).toPrecision(3) + prefix;
  }
  return String(+hz.toPrecision(3));
}

let plots = [];
// The curves of the ladder as written, and where it is of standard parts,
// the exact ladder's beside them.
function drawCurves(response, exact) {
  for (const plot of plots) plot.destroy();
  plots = [];
  const box = $('plots');
  box.textContent = '';
  if (!response || response.error) return;
  const width = Math.min(760, box.clientWidth || 760);
  const nanoseconds = (delay) => delay.map((s) => s * 1e9);
  const curves = [
    { title: 'S21 (dB)', key: 's21', label: 'S21 dB' },
    { title: 'S11 (dB)', key: 's11', label: 'S11 dB' },
    { title: 'Group delay (ns)', key: 'delay', label: 'delay ns', scale: nanoseconds },
  ];
  for (const curve of curves) {
    const values = (r) => (curve.scale ? curve.scale(r[curve.key]) : r[curve.key]);
    const holder = document.createElement('figure');
    holder.setAttribute('aria-label', curve.title + ' against frequency');
    box.append(holder);
    const series = [{ label: 'Hz' }, { label: exact ? 'as written' : curve.label, stroke: '#1f5fbf', width: 1.5 }];
    const data = [response.hz, values(response)];
    if (exact) {
      series.push({ label: 'exact', stroke: '#999999', width: 1, dash: [4, 3] });
      data.push(values(exact));
    }
    plots.push(new uPlot({
      title: curve.title, width, height: 220,
      scales: { x: { time: false, distr: 3 } },
      axes: [{ label: 'frequency', values: (u, ticks) => ticks.map(hertzLabel) }, {}],
      series,
    }, data, holder));
  }
}

// The engine's drawing, shown as an image: never parsed into the page.
let schematicUrl = null;
function showSchematic(svg) {
  if (schematicUrl) URL.revokeObjectURL(schematicUrl);
  schematicUrl = svg ? URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' })) : null;
  const image = $('schematic');
  image.hidden = !svg;
  if (svg) image.src = schematicUrl; else image.removeAttribute('src');
}

// Each list's links, revoked when the list is offered anew.
const linksOf = new Map();
function offerDownloads(list, files, extra) {
  const urls = linksOf.get(list) || [];
  while (urls.length) URL.revokeObjectURL(urls.pop());
  linksOf.set(list, urls);
  list.textContent = '';
  const add = (name, bytes, type) => {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    urls.push(url);
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    item.append(link);
    list.append(item);
  };
  for (const [name, bytes] of Object.entries(files)) add(name.split('/').pop(), bytes, 'application/octet-stream');
  if (extra) add(extra.name, extra.bytes, 'text/plain');
}

function clearFieldErrors() {
  for (const { control, error } of Object.values(controls)) {
    error.textContent = '';
    control.removeAttribute('aria-invalid');
  }
}

// A refusal goes beside the field it names, and to the page's alert.
function showRefusal(message) {
  const refusal = $('refusal');
  refusal.hidden = false;
  refusal.textContent = message;
  // Beside every field its first line names ("band-pass needs --f1 F --f2 F").
  const first = message.split('\n')[0];
  for (const [, name] of first.matchAll(/--([a-z][a-z0-9-]*)/g)) {
    if (!controls[name]) continue;
    controls[name].error.textContent = first;
    controls[name].control.setAttribute('aria-invalid', 'true');
  }
}

// When the user last typed, and how long from there the last design took to
// be drawn (the page's own figure; the browser test prints it).
let lastInput = 0;
let lastRedrawMs = null;
let designsShown = 0;  // for the tests: how many answers the page has shown
// One design of the page's own in the worker at a time: typing meanwhile
// asks for one more, of the form as it then stands, and the answers to
// what was typed over are not shown (a search of standard parts can take
// seconds; the stale requests are never queued behind it).
let designing = false, typedOn = false;
async function redesign() {
  if (designing) {
    typedOn = true;
    return;
  }
  designing = true;
  try {
    do {
      typedOn = false;
      await designOnce();
    } while (typedOn);
  } finally {
    designing = false;
  }
}

async function designOnce() {
  const args = requestArguments();
  saveToAddress();
  $('status').textContent = 'designing…';
  const asked = [...args, ...kSchematic];
  const q = { coil: valueOf('q-l'), capacitor: valueOf('q-c') };
  const result = await ask('design', { args: asked, view: { band: true, exact: true, points: kPoints, q } });
  if (typedOn) return;  // the user has typed on since
  showDesign(args, result);
  if ($('status').textContent.startsWith('refused')) return;
  // The Touchstone file and the CSV take longer than the curves: they
  // follow once the design is drawn.
  $('downloads').setAttribute('aria-busy', 'true');
  const withFiles = await ask('design', { args: asked, view: { band: true, files: true, points: kPoints, q } });
  if (typedOn) return;
  offerDownloads($('downloads'), withFiles.files, { name: 'ladder-design.sh', bytes: $('command').textContent + '\n' });
  $('downloads').setAttribute('aria-busy', 'false');
}

function showDesign(args, result) {
  ++designsShown;
  clearFieldErrors();
  $('refusal').hidden = true;
  $('warnings').textContent = '';
  $('command').textContent = ['ladder-design', ...args, ...kSchematic].map(shellWord).join(' ');
  const curvesRefused = result.response && result.response.error;
  const designed = result.status === 0 && result.netlistStatus === 0 && !curvesRefused;
  $('summary').textContent = designed ? result.stdout : '';
  for (const line of result.stderr.split('\n')) {
    if (!line) continue;
    if (designed) {
      const item = document.createElement('li');
      item.textContent = line;
      $('warnings').append(item);
    }
  }
  if (!designed) {
    showRefusal(curvesRefused || result.stderr || result.netlistStderr || 'the design was not made');
    $('status').textContent = curvesRefused ? "refused (the parts' Q)" : 'refused (status ' + result.status + ')';
    offerDownloads($('downloads'), {}, null);
    $('downloads').setAttribute('aria-busy', 'false');
    drawCurves(null);
    showSchematic(null);
    return;
  }
  showSchematic(result.files['ladder.svg']);
  $('status').textContent = 'designed and verified';
  offerDownloads($('downloads'), result.files,
                 { name: 'ladder-design.sh', bytes: $('command').textContent + '\n' });
  drawCurves(result.response, result.exactResponse);
  if (lastInput) lastRedrawMs = performance.now() - lastInput;
}

// The answers as the command line gives them; for scripts and the tests.
window.ladder = {
  get lastRedrawMs() { return lastRedrawMs; },
  get designsShown() { return designsShown; },
  async design(args) {
    const result = await ask('design', { args: args.map(String), view: null });
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, files: result.files };
  },
  async netlist(files) {
    const result = await ask('netlist', { files, view: kWideView });
    const netlist = result.status === 0 ? result.files['vysledek.cir'] : undefined;
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, netlist, response: result.response };
  },
};

async function netlistOfDropped(fileList) {
  const files = {};
  for (const file of fileList) files[file.name] = new Uint8Array(await file.arrayBuffer());
  const result = await window.ladder.netlist(files);
  const shown = $('netlist-result');
  if (result.status === 0) {
    shown.textContent = 'vysledek.cir written (' + result.netlist.length + ' bytes)';
    offerDownloads($('netlist-downloads'), { 'vysledek.cir': result.netlist }, null);
  } else {
    shown.textContent = result.stdout + result.stderr;
    offerDownloads($('netlist-downloads'), {}, null);
  }
}

function start() {
  const box = $('fields');
  for (const field of FIELDS) box.append(makeField(field));
  loadFromAddress();
  let timer = 0;
  const soon = () => {
    lastInput = performance.now();
    clearTimeout(timer);
    timer = setTimeout(redesign, kTypingPauseMs);
  };
  $('request').addEventListener('input', soon);
  $('request').addEventListener('change', soon);
  $('request').addEventListener('submit', (event) => event.preventDefault());
  const drop = $('drop');
  drop.addEventListener('dragover', (event) => { event.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    netlistOfDropped(event.dataTransfer.files);
  });
  window.addEventListener('hashchange', () => { loadFromAddress(); redesign(); });
  $('value-files').addEventListener('change', (event) => netlistOfDropped(event.target.files));
  redesign();
}

start();

// The page: asks the worker and draws what it answers. Every number shown
// comes from the engine (the C++ of the command line); this script only
// builds the request's arguments, places the messages and plots the curves.
'use strict';

// The request's fields, in the command line's names. `word`: a positional
// choice; `number`: passed as typed, to the command line's one number
// reader; `choice` with '' for "not given"; `flag`: given or not. Each is in
// a group, and is shown and passed only where its `applies` holds for the
// form as it stands: a hidden field keeps what was typed, unpassed.
const isBand = (get) => get('class') === 'bandpass' || get('class') === 'bandstop';
const hasRipple = (get) => get('response') === 'chebyshev' || get('response') === 'cauer';
const equallyTerminated = (get) => get('response') === 'cauer' || get('response') === 'inverse-chebyshev';
const ofStandardParts = (get) => get('series') !== '';
const GROUPS = [
  { name: 'band', legend: 'Band' },
  { name: 'response', legend: 'Response' },
  { name: 'terminations', legend: 'Terminations' },
  { name: 'parts', legend: 'Parts' },
  { name: 'curves', legend: "Curves' part losses" },
];
const FIELDS = [
  { name: 'class', group: 'band', kind: 'word', label: 'Class', choices: ['lowpass', 'highpass', 'bandpass', 'bandstop'] },
  { name: 'fc', group: 'band', kind: 'number', label: 'Cut-off (--fc)', initial: '10meg',
    applies: (get) => !isBand(get) },
  { name: 'f1', group: 'band', kind: 'number', label: 'Lower band edge (--f1)', applies: isBand },
  { name: 'f2', group: 'band', kind: 'number', label: 'Upper band edge (--f2)', applies: isBand },
  { name: 'fs', group: 'band', kind: 'number', label: 'Stop-band edge (--fs)' },
  { name: 'fs1', group: 'band', kind: 'number', label: 'Lower stop-band edge (--fs1)', applies: isBand },
  { name: 'fs2', group: 'band', kind: 'number', label: 'Upper stop-band edge (--fs2)', applies: isBand },
  { name: 'response', group: 'response', kind: 'word', label: 'Response',
    choices: ['butterworth', 'chebyshev', 'bessel', 'legendre', 'gaussian', 'linear-phase', 'inverse-chebyshev',
              'cauer'] },
  { name: 'order', group: 'response', kind: 'number', label: 'Order (--order)', initial: '5' },
  { name: 'ripple', group: 'response', kind: 'number', label: 'Pass-band ripple, dB (--ripple)', applies: hasRipple },
  { name: 'stopband', group: 'response', kind: 'number', label: 'Stop-band attenuation, dB (--stopband)' },
  { name: 'selectivity', group: 'response', kind: 'number', label: 'Selectivity (--selectivity)' },
  { name: 'phase-error', group: 'response', kind: 'number', label: 'Phase error, degrees (--phase-error)',
    applies: (get) => get('response') === 'linear-phase' },
  { name: 'modified', group: 'response', kind: 'choice', label: 'Even-order cauer (--modified)', choices: ['', 'b', 'c'],
    applies: (get) => get('response') === 'cauer' },
  { name: 'r', group: 'terminations', kind: 'number', label: 'Source resistance, ohms (--r)' },
  { name: 'load', group: 'terminations', kind: 'number', label: 'Load resistance, ohms (--load)',
    applies: (get) => !equallyTerminated(get) },
  { name: 'first', group: 'terminations', kind: 'choice', label: 'First arm (--first)', choices: ['', 'shunt', 'series'] },
  { name: 'form', group: 'parts', kind: 'choice', label: 'Band-pass form (--form)', choices: ['', 'ladder', 'coupled'],
    applies: (get) => get('class') === 'bandpass' },
  { name: 'resonator-l', group: 'parts', kind: 'number', label: 'Resonator inductance (--resonator-l)',
    applies: (get) => get('class') === 'bandpass' && get('form') === 'coupled' },
  { name: 'series', group: 'parts', kind: 'choice', label: 'Standard parts (--series)',
    choices: ['', 'E6', 'E12', 'E24', 'E48', 'E96', 'E192'] },
  { name: 'only', group: 'parts', kind: 'choice', label: 'Only these of standard parts (--only)',
    choices: ['', 'capacitors', 'coils'], applies: ofStandardParts },
  { name: 'rounding', group: 'parts', kind: 'choice', label: 'Rounding (--rounding)', choices: ['', 'search', 'nearest'],
    applies: ofStandardParts },
  { name: 'pairs', group: 'parts', kind: 'flag', label: 'Pairs of parts (--pairs)', applies: ofStandardParts },
  { name: 'must-meet', group: 'parts', kind: 'flag', label: 'Must meet the request (--must-meet)',
    applies: ofStandardParts },
  // The curves' part losses, as ladder-sim's --q-l and --q-c take them (at
  // the band's centre, or the cut-off): not the designer's.
  { name: 'q-l', group: 'curves', kind: 'number', analysis: true, label: 'Coil Q (--q-l)' },
  { name: 'q-c', group: 'curves', kind: 'number', analysis: true, label: 'Capacitor Q (--q-c)' },
];

const $ = (id) => document.getElementById(id);
const controls = {};

function makeField(field) {
  const row = document.createElement('div');
  row.className = 'field';
  const label = document.createElement('label');
  const id = 'field-' + field.name;
  label.htmlFor = id;
  // The option's name kept on one line: "(--load)", never "(-" and "-load)".
  const [, words, option] = field.label.match(/^(.*?)(\(--[a-z0-9-]+\))?$/);
  label.textContent = words;
  if (option) {
    const name = document.createElement('span');
    name.className = 'option';
    name.textContent = option;
    label.append(name);
  }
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
  controls[field.name] = { field, control, error, row };
  return row;
}

function valueOf(name) {
  const { field, control } = controls[name];
  return field.kind === 'flag' ? control.checked : control.value.trim();
}

// Whether a field applies to the form as it stands (the choices it
// depends on come before it).
function applies(field) {
  return !field.applies || field.applies(valueOf);
}

// Shows the fields that apply and hides the rest, and each group with none.
function showApplyingFields() {
  for (const field of FIELDS) controls[field.name].row.hidden = !applies(field);
  for (const group of GROUPS) {
    const box = $('group-' + group.name);
    box.hidden = FIELDS.every((field) => field.group !== group.name || controls[field.name].row.hidden);
  }
}

// The fields the request is made of: those that apply.
const shownFields = () => FIELDS.filter(applies);

// ladder-design's arguments for the form as it stands: the class and the
// response first, as the command line reads best.
function requestArguments() {
  const args = [];
  const fields = shownFields();
  for (const field of [...fields.filter((f) => f.kind === 'word'), ...fields.filter((f) => f.kind !== 'word')]) {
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
  for (const field of shownFields()) {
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

// SI prefixes by their power of ten, for engineering notation.
const kPrefixes = { '-15': 'f', '-12': 'p', '-9': 'n', '-6': 'µ', '-3': 'm', 0: '', 3: 'k', 6: 'M', 9: 'G', 12: 'T' };
const kLowestPower = -15, kHighestPower = 12;

// `value` in engineering notation to `digits` significant digits: 4.9 MHz,
// 12.5 ns, 100k (without a unit, for a tick).
function engineering(value, unit, digits) {
  if (value === null || value === undefined || !Number.isFinite(value)) return '';
  if (value === 0) return '0' + (unit ? ' ' + unit : '');
  let power = Math.floor(Math.log10(Math.abs(value)) / 3) * 3;
  let mantissa = +(value / 10 ** power).toPrecision(digits);
  if (Math.abs(mantissa) >= 1000 && power < kHighestPower) {  // rounded up into the next prefix
    power += 3;
    mantissa = +(value / 10 ** power).toPrecision(digits);
  }
  if (power < kLowestPower || power > kHighestPower) return value.toPrecision(digits) + (unit ? ' ' + unit : '');
  return mantissa + (unit ? ' ' + kPrefixes[power] + unit : kPrefixes[power]);
}

// Digits of a tick's label and of a hover readout.
const kTickDigits = 3, kReadoutDigits = 4;
// The plots' height, and the narrowest width they are drawn at.
const kPlotHeight = 220, kNarrowestPlot = 240;

let plots = [];
// The curves of the ladder as written, and where it is of standard parts,
// the exact ladder's beside them: frequencies in hertz, delays in seconds,
// both with SI prefixes on the axes and in the readouts.
function drawCurves(response, exact) {
  for (const plot of plots) plot.destroy();
  plots = [];
  const box = $('plots');
  box.textContent = '';
  if (!response || response.error) return;
  const curves = [
    { title: 'S21 (dB)', key: 's21', label: 'S21', readout: (v) => (v === null ? '' : v.toFixed(3) + ' dB') },
    { title: 'S11 (dB)', key: 's11', label: 'S11', readout: (v) => (v === null ? '' : v.toFixed(3) + ' dB') },
    { title: 'Group delay (s)', key: 'delay', label: 'delay', readout: (v) => engineering(v, 's', kReadoutDigits),
      ticks: (u, ticks) => ticks.map((t) => engineering(t, '', kTickDigits)) },
  ];
  for (const curve of curves) {
    const holder = document.createElement('figure');
    holder.setAttribute('aria-label', curve.title + ' against frequency in hertz');
    box.append(holder);
    const value = (u, v) => curve.readout(v);
    const series = [{ label: 'f', value: (u, hz) => engineering(hz, 'Hz', kReadoutDigits) },
                    { label: exact ? curve.label + ' as written' : curve.label, stroke: '#1f5fbf', width: 1.5, value }];
    const data = [response.hz, response[curve.key]];
    if (exact) {
      series.push({ label: 'exact', stroke: '#999999', width: 1, dash: [4, 3], value });
      data.push(exact[curve.key]);
    }
    plots.push(new uPlot({
      title: curve.title, width: plotWidth(), height: kPlotHeight,
      scales: { x: { time: false, distr: 3 } },
      axes: [{ label: 'frequency (Hz)', values: (u, ticks) => ticks.map((t) => engineering(t, '', kTickDigits)) },
             curve.ticks ? { values: curve.ticks } : {}],
      series,
    }, data, holder));
  }
}

// The plots span their column, down to a phone's width.
function plotWidth() {
  return Math.max(kNarrowestPlot, Math.floor($('plots').clientWidth));
}
new ResizeObserver(() => {
  const width = plotWidth();
  for (const plot of plots) if (plot.width !== width) plot.setSize({ width, height: kPlotHeight });
}).observe($('plots'));

// The engine's drawing, shown as an image: never parsed into the page.
let schematicUrl = null;
function showSchematic(svg) {
  if (schematicUrl) URL.revokeObjectURL(schematicUrl);
  schematicUrl = svg ? URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' })) : null;
  const image = $('schematic');
  image.hidden = !svg;
  if (svg) image.src = schematicUrl; else image.removeAttribute('src');
}

// Each list's links, revoked when the list is offered anew, and its files
// by name (for the tests).
const linksOf = new Map(), filesOf = new Map();
function offerDownloads(list, files, extra) {
  filesOf.set(list, {});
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
    filesOf.get(list)[name] = bytes;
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

// A message's lines as the page shows them: without the command line's
// pointer to its --help, which the page has no use for.
function pageLines(message) {
  return message.split('\n').filter((line) => line && !/^Try '[^']*--help'/.test(line));
}

// A refusal goes beside the field it names, and to the page's alert.
function showRefusal(message) {
  const refusal = $('refusal');
  refusal.hidden = false;
  message = pageLines(message).join('\n');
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

// The first control character (a NUL, a tab, an escape...) typed into a
// field that applies, as a refusal naming the field: the engine reads each
// value as C reads a string, and a NUL would silently end it there.
function controlCharacterRefusal() {
  for (const field of shownFields()) {
    if (field.kind !== 'number') continue;
    const typed = controls[field.name].control.value;
    const at = typed.search(/[\u0000-\u001f\u007f-\u009f]/);
    if (at < 0) continue;
    const code = 'U+' + typed.charCodeAt(at).toString(16).toUpperCase().padStart(4, '0');
    return { name: field.name, message: `ladder-design: --${field.name}: the field holds a control character (${code}) ` +
                                        `at character ${at + 1}: type the value alone` };
  }
  return null;
}

async function designOnce() {
  const args = requestArguments();
  saveToAddress();
  const control = controlCharacterRefusal();
  if (control) {
    ++designsShown;
    showCommand(args);
    showNoDesign(control.message, 'refused (a control character)');
    return;
  }
  $('status').textContent = 'designing…';
  $('downloads').setAttribute('aria-busy', 'true');
  const asked = [...args, ...kSchematic];
  const q = { coil: valueOf('q-l'), capacitor: valueOf('q-c') };
  // One design: its curves, the exact ladder's beside them, and the files
  // to download from the same analysis.
  const result = await ask('design', { args: asked, view: { band: true, exact: true, files: true, points: kPoints, q } });
  if (typedOn) return;  // the user has typed on since
  showDesign(args, result);
}

// The design's place emptied, with why there is no design.
function showNoDesign(message, status) {
  clearFieldErrors();
  $('warnings').textContent = '';
  $('summary').textContent = '';
  showRefusal(message);
  $('status').textContent = status;
  offerDownloads($('downloads'), {}, null);
  $('downloads').setAttribute('aria-busy', 'false');
  drawCurves(null);
  showSchematic(null);
}

// The command line of the request shown, as a POSIX shell takes it.
function showCommand(args) {
  $('command').textContent = ['ladder-design', ...args, ...kSchematic].map(shellWord).join(' ');
}

function showDesign(args, result) {
  ++designsShown;
  showCommand(args);
  clearFieldErrors();
  $('refusal').hidden = true;
  $('warnings').textContent = '';
  const curvesRefused = result.response && result.response.error;
  const designed = result.status === 0 && result.netlistStatus === 0 && !curvesRefused;
  if (!designed) {
    showNoDesign(curvesRefused || result.stderr || result.netlistStderr || 'the design was not made',
                 curvesRefused ? "refused (the parts' Q)" : 'refused (status ' + result.status + ')');
    return;
  }
  $('summary').textContent = result.stdout;
  for (const line of pageLines(result.stderr)) {
    const item = document.createElement('li');
    item.textContent = line;
    $('warnings').append(item);
  }
  showSchematic(result.files['ladder.svg']);
  $('status').textContent = 'designed and verified';
  offerDownloads($('downloads'), result.files,
                 { name: 'ladder-design.sh', bytes: $('command').textContent + '\n' });
  $('downloads').setAttribute('aria-busy', 'false');
  drawCurves(result.response, result.exactResponse);
  if (lastInput) lastRedrawMs = performance.now() - lastInput;
}

// The answers as the command line gives them; for scripts and the tests.
window.ladder = {
  get lastRedrawMs() { return lastRedrawMs; },
  get designsShown() { return designsShown; },
  get downloads() { return filesOf.get($('downloads')) || {}; },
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
  for (const group of GROUPS) {
    const set = document.createElement('fieldset');
    set.id = 'group-' + group.name;
    const legend = document.createElement('legend');
    legend.textContent = group.legend;
    set.append(legend);
    for (const field of FIELDS) if (field.group === group.name) set.append(makeField(field));
    box.append(set);
  }
  loadFromAddress();
  showApplyingFields();
  let timer = 0;
  const soon = () => {
    showApplyingFields();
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
  window.addEventListener('hashchange', () => { loadFromAddress(); showApplyingFields(); redesign(); });
  $('value-files').addEventListener('change', (event) => netlistOfDropped(event.target.files));
  redesign();
}

start();

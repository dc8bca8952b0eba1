// ESLint (flat config) over the web build's JavaScript: the page and the package (web/) and the
// scripts and tests under Node.js (tests/*.mjs). ESLint comes from web/package-lock.json, installed
// into the build folder, so this file imports nothing: the rules and globals are named here.
//   build-web/npm/node_modules/.bin/eslint web tests/*.mjs
const recommended = [
  'constructor-super', 'for-direction', 'getter-return', 'no-async-promise-executor', 'no-case-declarations',
  'no-class-assign', 'no-compare-neg-zero', 'no-cond-assign', 'no-const-assign', 'no-constant-binary-expression',
  'no-constant-condition', 'no-control-regex', 'no-debugger', 'no-delete-var', 'no-dupe-args',
  'no-dupe-class-members', 'no-dupe-else-if', 'no-dupe-keys', 'no-duplicate-case', 'no-empty',
  'no-empty-character-class', 'no-empty-pattern', 'no-empty-static-block', 'no-ex-assign', 'no-extra-boolean-cast',
  'no-fallthrough', 'no-func-assign', 'no-global-assign', 'no-import-assign', 'no-invalid-regexp',
  'no-irregular-whitespace', 'no-loss-of-precision', 'no-misleading-character-class', 'no-new-native-nonconstructor',
  'no-nonoctal-decimal-escape', 'no-obj-calls', 'no-octal', 'no-prototype-builtins', 'no-redeclare',
  'no-regex-spaces', 'no-self-assign', 'no-setter-return', 'no-shadow-restricted-names', 'no-sparse-arrays',
  'no-this-before-super', 'no-undef', 'no-unexpected-multiline', 'no-unreachable', 'no-unsafe-finally',
  'no-unsafe-negation', 'no-unsafe-optional-chaining', 'no-unused-labels', 'no-unused-private-class-members',
  'no-unused-vars', 'no-useless-backreference', 'no-useless-catch', 'no-useless-escape', 'no-with', 'require-yield',
  'use-isnan', 'valid-typeof',
];
// Habits of this tree beyond those: camelCase names, const where nothing reassigns, no var, ===.
const house = {
  camelcase: ['error', {properties: 'never'}],
  'prefer-const': 'error',
  'no-var': 'error',
  eqeqeq: ['error', 'always', {null: 'ignore'}],
  'no-eval': 'error',
  'no-implied-eval': 'error',
};

const readonly = (names) => Object.fromEntries(names.map((name) => [name, 'readonly']));
const common = readonly([
  'console', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'queueMicrotask', 'structuredClone',
  'performance', 'URL', 'URLSearchParams', 'TextEncoder', 'TextDecoder', 'AbortController', 'fetch', 'Blob',
  'crypto', 'atob', 'btoa', 'Event', 'EventTarget',
]);
const browser = {
  ...common,
  ...readonly([
    'window', 'document', 'navigator', 'location', 'history', 'localStorage', 'sessionStorage', 'Worker',
    'requestAnimationFrame', 'cancelAnimationFrame', 'getComputedStyle', 'matchMedia', 'ResizeObserver',
    'MutationObserver', 'IntersectionObserver', 'CustomEvent', 'KeyboardEvent', 'MouseEvent', 'PointerEvent',
    'HTMLElement', 'Element', 'Node', 'DOMParser', 'FileReader', 'File', 'alert', 'confirm', 'crossOriginIsolated',
    'innerWidth', 'innerHeight', 'devicePixelRatio', 'SVGElement', 'DocumentFragment', 'ClipboardItem',
  ]),
};
const worker = {...common, ...readonly(['self', 'postMessage', 'importScripts', 'Module'])};
const node = {...common, ...readonly(['process', 'Buffer', 'global', 'setImmediate', 'clearImmediate'])};

const rules = {...Object.fromEntries(recommended.map((rule) => [rule, 'error'])), ...house};
const module = (globals) => ({ecmaVersion: 2024, sourceType: 'module', globals});

export default [
  {ignores: ['**/node_modules/**', 'build*/**']},
  {files: ['web/**/*.js'], languageOptions: module(browser), rules},
  {files: ['web/package/veltrane.js'], languageOptions: module({...browser, ...node}), rules},
  {files: ['web/package/veltrane-worker.js'], languageOptions: {ecmaVersion: 2024, sourceType: 'script', globals: worker}, rules},
  {files: ['web/package/node-worker.js', 'web/serve.js', 'web/build.mjs'], languageOptions: module(node), rules},
  // Tests and scripts run under Node.js and hand functions to the browser (page.evaluate).
  {files: ['tests/*.mjs'], languageOptions: module({...browser, ...node}), rules},
];

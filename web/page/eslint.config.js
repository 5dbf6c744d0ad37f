// The linter's rules for the project's JavaScript: the page, the npm package, the
// server and the tests. Run from the repository's root (npm run lint does), so the
// paths below are the repository's.
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['**/node_modules/', 'build/', 'dist/'] },
  js.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: 'error' },
    rules: {
      'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
      eqeqeq: ['error', 'smart'],
      'prefer-const': 'error',
    },
  },
  // Node programs and the tests; a browser test's callbacks run in the page.
  { files: ['**/*.mjs', 'tests/**/*.js', 'web/npm/bin/*.js'], languageOptions: { globals: globals.node } },
  { files: ['tests/web/browser_*.mjs'], languageOptions: { globals: globals.browser } },
  { files: ['tests/**/*.js', 'web/npm/bin/*.js'], languageOptions: { sourceType: 'commonjs' } },
  // The page's modules, bundled for the browser, and the package's wrapper, made for pages.
  { files: ['web/page/src/**/*.js', 'web/npm/ormolith-engine.mjs'], languageOptions: { globals: globals.browser } },
  // Written into the engine's worker script before the module: Node or a worker.
  {
    files: ['web/npm/host.js'],
    languageOptions: {
      sourceType: 'script',
      globals: {
        ...globals.node,
        ...globals.worker,
        // The module's own names, defined by the script this one is written into.
        Module: 'writable',
        wasmMemory: 'readonly',
        FS: 'readonly',
        NODEFS: 'readonly',
        ormolithSingleThreaded: 'readonly',
      },
    },
  },
];

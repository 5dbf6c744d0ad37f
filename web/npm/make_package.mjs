// Assembles the npm package: node web/npm/make_package.mjs BUILD_DIR SINGLE_BUILD_DIR OUT_DIR
// BUILD_DIR holds the threaded engine (ormolith.js, .wasm, .worker.js),
// SINGLE_BUILD_DIR the single-threaded one (ormolith-single.js, .wasm); the
// package's version comes from the engine's identity line.
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { packageVersion } from './package_version.mjs';

const [buildDir, singleBuildDir, outDir] = process.argv.slice(2);
if (!buildDir || !singleBuildDir || !outDir) {
  console.error('usage: make_package.mjs BUILD_DIR SINGLE_BUILD_DIR OUT_DIR');
  process.exit(2);
}
const sourceDir = dirname(fileURLToPath(import.meta.url));
const repoDir = join(sourceDir, '..', '..');

// The engine ends at once when its input is empty; its first line is the identity,
// the same in both flavours.
function identityOf(script) {
  const run = spawnSync(process.execPath, [script], { input: '', encoding: 'utf8' });
  const identity = run.stdout.split('\n')[0];
  if (run.status !== 0 || !identity.startsWith('Ormolith ')) {
    console.error(`make_package.mjs: the engine ${script} did not start:\n${run.stdout}${run.stderr}`);
    process.exit(1);
  }
  return identity;
}
const identity = identityOf(join(buildDir, 'ormolith.js'));
if (identityOf(join(singleBuildDir, 'ormolith-single.js')) !== identity) {
  console.error('make_package.mjs: the two flavours are not the same engine');
  process.exit(1);
}

mkdirSync(join(outDir, 'bin'), { recursive: true });
for (const file of ['ormolith.js', 'ormolith.wasm', 'ormolith.worker.js'])
  copyFileSync(join(buildDir, file), join(outDir, file));
for (const file of ['ormolith-single.js', 'ormolith-single.wasm'])
  copyFileSync(join(singleBuildDir, file), join(outDir, file));
for (const file of ['ormolith-engine.mjs', 'ormolith-engine.d.ts', 'README.md', 'bin/ormolith.js'])
  copyFileSync(join(sourceDir, file), join(outDir, file));
chmodSync(join(outDir, 'bin/ormolith.js'), 0o755);
copyFileSync(join(repoDir, 'LICENSE'), join(outDir, 'LICENSE'));

const manifest = JSON.parse(readFileSync(join(sourceDir, 'package.template.json'), 'utf8'));
manifest.version = packageVersion(identity);
writeFileSync(join(outDir, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
console.log(`npm package ${manifest.name} ${manifest.version} built in ${outDir}`);

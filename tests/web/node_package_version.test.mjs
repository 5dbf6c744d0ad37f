// The npm package's version, read from the engine's identity line.
// Environment: ORMOLITH_NPM_SRC, another copy of web/npm (the mutation pass plants faults in one).
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

const npmSource =
  process.env.ORMOLITH_NPM_SRC || join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'web', 'npm');
const { packageVersion } = await import(pathToFileURL(join(npmSource, 'package_version.mjs')));

test('a release label gives major.minor.patch; anything else a pre-release of 0.0.0', () => {
  const cases = [
    ['Ormolith 1.0 64 by Velkrand', '1.0.0'],
    ['Ormolith 2 64 by Velkrand', '2.0.0'],
    ['Ormolith 1.2.3 64 by Velkrand', '1.2.3'],
    ['Ormolith 12.10 64 POPCNT by Velkrand', '12.10.0'],
    ['Ormolith 1.2.3.4 64 by Velkrand', '0.0.0-1-2-3-4'],
    ['Ormolith 040127 64 by Velkrand', '040127.0.0'],
    ['Ormolith dev-2027.01.04 64 by Velkrand', '0.0.0-dev-2027-01-04'],
    ['Ormolith 1.0beta 64 by Velkrand', '0.0.0-1-0beta'],
    ['Ormolith', '0.0.0-unlabelled'],
  ];
  for (const [identity, version] of cases) assert.equal(packageVersion(identity), version, identity);
});

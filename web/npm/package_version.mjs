// The npm package's version from the engine's identity line:
// "Ormolith 1.0 64 by Velkrand" gives 1.0.0; a build without a release label
// (its identity shows the build date) gives a pre-release of 0.0.0.
export function packageVersion(identity) {
  const label = identity.split(' ')[1] || '';
  if (/^\d+(\.\d+){0,2}$/.test(label)) return [...label.split('.'), '0', '0'].slice(0, 3).join('.');
  return `0.0.0-${label.replace(/[^0-9A-Za-z-]/g, '-') || 'unlabelled'}`;
}

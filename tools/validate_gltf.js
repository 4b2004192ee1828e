// Validates a glTF/GLB file with the reference validator; exit 0 when it has no errors.
// Usage: node validate_gltf.js <file> [node_modules folder]
const fs = require('fs');
const path = require('path');
const modules = process.argv[3] || path.join(__dirname, '..', 'build', 'npm', 'node_modules');
const validator = require(path.join(modules, 'gltf-validator'));
const file = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(file));
validator.validateBytes(bytes, { uri: path.basename(file) }).then((report) => {
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
  for (const m of issues.messages.filter((m) => m.severity === 0)) console.log(`  ${m.code}: ${m.message} (${m.pointer || ''})`);
  process.exit(issues.numErrors === 0 ? 0 : 1);
}, (err) => {
  console.error(`${file}: ${err}`);
  process.exit(2);
});

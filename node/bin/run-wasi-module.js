#!/usr/bin/env node
'use strict';
// Runs the WASI module named by the first argument as a program, the
// arguments after it its own: the emulator of the WebAssembly build, which
// ctest and the project's scripts put before every module they start.
const { runModule } = require('../lib/run.js');

const [modulePath, ...rest] = process.argv.slice(2);
if (modulePath === undefined) {
    process.stderr.write('usage: run-wasi-module.js MODULE.wasm [ARGUMENT...]\n');
    process.exit(2);
}
runModule(modulePath, [modulePath, ...rest]);

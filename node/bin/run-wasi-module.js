#!/usr/bin/env node
'use strict';
// Runs the WASI module named by the first argument as a program, the
// arguments after it its own: the emulator of the WebAssembly build, which
// ctest and the project's scripts put before every module they start.
//
// The current directory is granted; TOLVE_WASI_DIRECTORIES, absolute
// directories separated by the host's path list separator, are granted
// beside it under their own names (the test executables read the sources'
// data files). A module that imports "tolve_test" (the test executables)
// gets it from ../support/test_unwinding.js. The module's code is made by
// the baseline compiler alone, as for the command, unless
// TOLVE_WASI_OPTIMIZING is set (a benchmark's long loop).
//
// The user breaks first, as in tolve.js.
const heldBreaks = [];
const holdBreak = (signal) => heldBreaks.push(signal);
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.on(signal, holdBreak);
}
const [breakStage, breakSignal = 'SIGINT'] = (process.env.TOLVE_RUNNER_BREAK_AT || '').split(':');
if (breakStage === 'start') {
    process.kill(process.pid, breakSignal);
}
const path = require('node:path');
const { runModule } = require('../lib/run.js');

const moreDirectories = (process.env.TOLVE_WASI_DIRECTORIES || '')
    .split(path.delimiter)
    .filter((directory) => directory !== '');

const [modulePath, ...rest] = process.argv.slice(2);
if (modulePath === undefined) {
    process.stderr.write('usage: run-wasi-module.js MODULE.wasm [ARGUMENT...]\n');
    process.exit(2);
}
runModule(modulePath, [modulePath, ...rest], {
    moreDirectories,
    importProviders: { tolve_test: path.join(__dirname, '..', 'support', 'test_unwinding.js') },
    heldBreaks,
    holdBreak,
    baselineOnly: process.env.TOLVE_WASI_OPTIMIZING === undefined,
});

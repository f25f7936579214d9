'use strict';
// How a run through the runner ends: the exit status after a trap, an exit
// and a return, for small modules made here; a break at each stage of the
// start-up, for tolve.wasm through both commands; and the handles the
// program's start-up takes and gives back.
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Wasi, ProcessExit } = require('../lib/wasi.js');
const { scratchDirectory } = require('./support/wasi_harness.js');

const runner = path.join(__dirname, '..', 'bin', 'run-wasi-module.js');
// The program's module, as the WebAssembly build makes it; the tests that
// run it are left out without one.
const programModule = process.env.TOLVE_WASM || path.join(__dirname, '..', '..', 'build-wasm', 'tolve.wasm');
const noProgram = !fs.existsSync(programModule) && `no module at ${programModule} (TOLVE_WASM)`;

// A module with memory whose _start runs `body` (instruction bytes), with
// wasi_snapshot_preview1.proc_exit as function 0.
function moduleRunning(body) {
    const section = (id, bytes) => [id, bytes.length, ...bytes];
    const name = (text) => [text.length, ...Buffer.from(text)];
    const code = [0, ...body, 0x0b];
    return Buffer.from([
        0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
        ...section(1, [2, 0x60, 0, 0, 0x60, 1, 0x7f, 0]),
        ...section(2, [1, ...name('wasi_snapshot_preview1'), ...name('proc_exit'), 0, 1]),
        ...section(3, [1, 0]),
        ...section(5, [1, 0, 1]),
        ...section(7, [2, ...name('memory'), 2, 0, ...name('_start'), 0, 1]),
        ...section(10, [1, code.length, ...code]),
    ]);
}

function run(command, directory, env = {}) {
    // A run that never ends is stopped, and fails on its signal.
    const result = childProcess.spawnSync(process.execPath, command, {
        cwd: directory, env: { ...process.env, ...env }, encoding: 'latin1', timeout: 60000,
    });
    return { status: result.status, signal: result.signal, stdout: result.stdout, stderr: result.stderr };
}

test('the exit status: 134 after a trap, the module\'s own at an exit, 0 at a return, 126 for no module', (t) => {
    const directory = scratchDirectory(t);
    const cases = [
        { what: 'a trap', bytes: moduleRunning([0x00]), status: 134, stderr: /the module stopped: unreachable/ },
        { what: 'proc_exit(7)', bytes: moduleRunning([0x41, 7, 0x10, 0]), status: 7, stderr: /^$/ },
        { what: 'proc_exit(255)', bytes: moduleRunning([0x41, 0xff, 0x01, 0x10, 0]), status: 255, stderr: /^$/ },
        { what: 'a return from _start', bytes: moduleRunning([]), status: 0, stderr: /^$/ },
        { what: 'no WebAssembly', bytes: Buffer.from('#!/bin/sh\n'), status: 126, stderr: /module\.wasm: / },
    ];
    for (const c of cases) {
        fs.writeFileSync(path.join(directory, 'module.wasm'), c.bytes);
        const end = run([runner, 'module.wasm'], directory);
        assert.strictEqual(end.status, c.status, `${c.what}: ${end.status} ${end.signal} ${end.stderr}`);
        assert.match(end.stderr, c.stderr, c.what);
        assert.strictEqual(end.stdout, '', c.what);
    }
});

// The installed command's layout: bin/tolve.js, lib/, tolve.wasm beside.
function packageCopy(t) {
    const top = scratchDirectory(t);
    for (const part of ['bin', 'lib']) {
        fs.cpSync(path.join(__dirname, '..', part), path.join(top, part), { recursive: true });
    }
    fs.copyFileSync(programModule, path.join(top, 'tolve.wasm'));
    return path.join(top, 'bin', 'tolve.js');
}

// The test hook TOLVE_RUNNER_BREAK_AT has the runner send itself the break
// at that stage, and the module start only once the break has come: each
// run ends the same way, with 255, no message, and no tolve.out yet, as a
// break before the program's start-up ends it on the other hosts.
test('a break at each stage of the start-up ends the run with 255, no message and no tolve.out',
    { skip: noProgram }, (t) => {
        const command = packageCopy(t);
        const stages = [
            ['start', 'SIGINT'], ['loaded', 'SIGTERM'], ['worker', 'SIGHUP'], ['thread', 'SIGINT'],
            ['compiled', 'SIGTERM'], ['sent', 'SIGHUP'], ['instance', 'SIGINT'], ['start', 'SIGHUP'],
            ['instance', 'SIGTERM'],
        ];
        const commands = { tolve: [command], 'run-wasi-module.js': [runner, programModule] };
        for (const [name, argv] of Object.entries(commands)) {
            const directory = scratchDirectory(t);
            fs.writeFileSync(path.join(directory, 'tolve.in'), '6 1 1 1 1 1 1');
            const plain = run(argv, directory);
            assert.deepStrictEqual([plain.status, fs.readFileSync(path.join(directory, 'tolve.out'), 'latin1')],
                [0, '1.00\r\n'], `${name} without a break`);
            fs.rmSync(path.join(directory, 'tolve.out'));
            for (const [stage, signal] of stages) {
                const end = run(argv, directory, { TOLVE_RUNNER_BREAK_AT: `${stage}:${signal}` });
                const what = `${name}, ${signal} at ${stage}`;
                assert.deepStrictEqual(end, { status: 255, signal: null, stdout: '', stderr: '' }, what);
                assert.ok(!fs.existsSync(path.join(directory, 'tolve.out')), `${what}: tolve.out made`);
            }
        }
    });

// The program's own start-up under the runner: the granted directory is
// handle 3, and handle 4, free, is filled before tolve.in is opened, so
// that tolve.in and tolve.out get handles that a channel closes; both are
// closed by the end.
test('tolve.in and tolve.out get handles above 4 and are closed at the end', { skip: noProgram }, (t) => {
    const directory = scratchDirectory(t);
    fs.writeFileSync(path.join(directory, 'tolve.in'), '6 1 1 1 1 1 1');
    const wasi = new Wasi({ args: ['tolve'], env: [], root: directory });
    const opened = new Map();
    const closed = [];
    const calls = new Proxy(wasi.wasiImport, {
        get(target, name) {
            const call = target[name];
            if (name === 'path_open') {
                return (dirFd, lookup, pointer, length, oflags, base, inheriting, fdflags, fdPointer) => {
                    const errno = call(dirFd, lookup, pointer, length, oflags, base, inheriting, fdflags, fdPointer);
                    const name = Buffer.from(memory.buffer, pointer, length).toString();
                    opened.set(new DataView(memory.buffer).getUint32(fdPointer, true), { name, errno });
                    return errno;
                };
            }
            if (name === 'fd_close') {
                return (fd) => {
                    closed.push(fd);
                    return call(fd);
                };
            }
            return call;
        },
    });
    const instance = new WebAssembly.Instance(new WebAssembly.Module(fs.readFileSync(programModule)),
        { wasi_snapshot_preview1: calls });
    const { memory } = instance.exports;
    wasi.setMemory(memory);
    assert.throws(() => instance.exports._start(), (error) => error instanceof ProcessExit && error.status === 0);
    assert.strictEqual(fs.readFileSync(path.join(directory, 'tolve.out'), 'latin1'), '1.00\r\n');
    assert.strictEqual(opened.get(4)?.name, '.', 'handle 4 filled with the granted directory');
    for (const file of ['tolve.in', 'tolve.out']) {
        const [fd] = [...opened].find(([, entry]) => entry.name === file && entry.errno === 0) || [];
        assert.ok(fd > 4, `${file} got handle ${fd}`);
        assert.ok(closed.includes(fd), `${file} (handle ${fd}) not closed`);
    }
});

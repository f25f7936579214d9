// What the page's tests and its first-run benchmark share: Debian's chromium,
// headless, and the page's folder served as a static web server serves it.
//
//   TOLVE_CHROMIUM  the browser; default the first chromium on PATH
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function findChromium() {
    if (process.env.TOLVE_CHROMIUM) {
        return process.env.TOLVE_CHROMIUM;
    }
    for (const directory of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
            const candidate = path.join(directory, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    throw new Error('no chromium on PATH; set TOLVE_CHROMIUM');
}

// Playwright gives each launch a fresh profile (--user-data-dir) of its own
// and passes --no-sandbox.
export function launchChromium() {
    return chromium.launch({
        executablePath: findChromium(),
        headless: true,
        args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
            '--disable-component-update', '--disable-sync'],
    });
}

// The static folder, served from 127.0.0.1 by name; nothing else. Served
// cross-origin isolated, the page shares memory with its workers and a Stop
// reaches the program as a break; from disk it cannot, and a Stop ends the
// worker. Resolves to { origin, close }.
const Types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm' };
export function serveFolder(folder) {
    return new Promise((resolve) => {
        const files = new Set(fs.readdirSync(folder));
        const server = http.createServer((request, response) => {
            let name;
            try {
                name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
            } catch {
                name = null;  // a malformed escape
            }
            if (request.method !== 'GET' || !files.has(name)) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {
                'Content-Type': Types[path.extname(name)] || 'application/octet-stream',
                'Cross-Origin-Opener-Policy': 'same-origin',
                'Cross-Origin-Embedder-Policy': 'require-corp',
            });
            response.end(fs.readFileSync(path.join(folder, name)));
        });
        server.listen(0, '127.0.0.1', () => {
            resolve({ origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close() });
        });
    });
}

// For page.addInitScript: presses Run the moment the page enables it, while
// the page is still starting (its workers may not be ready yet). It watches
// only the disabled attribute, so that it costs the page next to nothing
// while the page is being built.
export function pressRunOnceEnabled() {
    const observer = new MutationObserver(() => {
        const run = document.getElementById('run');
        if (run && !run.disabled) {
            observer.disconnect();
            run.click();
        }
    });
    observer.observe(document, { subtree: true, attributes: true, attributeFilter: ['disabled'] });
}

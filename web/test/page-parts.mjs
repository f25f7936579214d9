// The page's script parts (web/src/), loaded in Node without the page: the
// files named, joined in order as web/make-page joins them, and the names
// asked for taken out of them.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const sources = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');

export function loadParts(parts, names) {
    const text = parts.map((part) => fs.readFileSync(path.join(sources, `${part}.js`), 'utf8')).join('\n');
    // eslint-disable-next-line no-new-func
    return new Function(`'use strict';\n${text}\nreturn { ${names.join(', ')} };`)();
}

// The search page: PROG, WHAT, KEY and KEYWORD over the site's search index,
// with the matching rules and the order of hits of the netmail search, so a
// user sees here what a request to the server would bring back. Only the
// nodes that can hold the term are fetched: by script tags, which work from
// a web server and from files opened directly alike.
'use strict';
(function () {
  const FIELD = '\x1a';
  const RECORD = '\r';
  const PAGE = 500;       // hits drawn at a time; "Show more" draws the next
  const SLICE_MS = 25;    // the search yields to the page this often
  const TYPING_MS = 120;  // a search starts once typing pauses this long
  const FETCHES = 6;      // node pieces fetched at once

  const form = document.getElementById('search');
  const kindBox = document.getElementById('kind');
  const termBox = document.getElementById('term');
  const zoneBox = document.getElementById('zone');
  const status = document.getElementById('status');
  const results = document.getElementById('results');
  const params = new URLSearchParams(location.search);
  const manifest = window.ZLX_INDEX;
  let nodes = null;       // a node once its piece is read, by its place in the list
  let generation = 0;
  let fetched = 0;        // bytes fetched since the page opened, besides the page's own files

  // Only the ASCII letters are upper-cased, as the server does.
  function upper(text) {
    return /[^\x00-\x7f]/.test(text) ? text.replace(/[a-z]+/g, (w) => w.toUpperCase()) : text.toUpperCase();
  }

  // The term of a command line: its first blank-separated word, upper-cased.
  function termOf(typed) {
    const words = typed.split(' ').filter((w) => w !== '');
    return words.length ? upper(words[0]) : '';
  }

  function isSeparator(c) {
    return (c >= 32 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 97) || (c >= 123 && c <= 125);
  }

  // The empty term occurs at the start of every text that is not empty.
  function contains(term, text) {
    return text.length > 0 && text.indexOf(term) >= 0;
  }

  // Only the first occurrence counts, and it must stand between separators.
  function isWordMatch(term, text) {
    if (text.length === 0) return false;
    const at = text.indexOf(term);
    if (at < 0) return false;
    if (at > 0 && !isSeparator(text.charCodeAt(at - 1))) return false;
    const end = at + term.length;
    return end >= text.length || isSeparator(text.charCodeAt(end));
  }

  // Magic filenames are tested as written, file entries upper-cased.
  function hits(kind, term, item) {
    const name = item.magic ? item.name : item.upperName;
    const desc = item.magic ? item.desc : item.upperDesc;
    switch (kind) {
      case 'PROG': return contains(term, name);
      case 'WHAT': return contains(term, desc);
      case 'KEY': return contains(term, name) || contains(term, desc);
      case 'KEYWORD': return isWordMatch(term, desc);
    }
    return false;
  }

  // The node's address in the user's zone: the main address, else its first
  // AKA in that zone, else the main address.
  function addressFor(node, zone) {
    if (parseInt(node.main, 10) === zone) return node.main;
    for (const aka of node.akas) if (parseInt(aka, 10) === zone) return aka;
    return node.main;
  }

  // yymmdd as yyyy-mm-dd (00 to 79 are 20xx), as the node pages show it.
  function listDate(d) {
    if (!/^[0-9]{6}$/.test(d)) return d.slice(0, 2) + '/' + d.slice(2, 4) + '/' + d.slice(4, 6);
    return (d < '80' ? '20' : '19') + d.slice(0, 2) + '-' + d.slice(2, 4) + '-' + d.slice(4, 6);
  }

  // A node's piece of the index: nine columns of values (see search_index.h).
  function parseNode(text) {
    const columns = text.split(FIELD).map((c) => {
      const values = c.split(RECORD);
      values.pop();
      return values;
    });
    const [head, magicNames, magicDescs, sections, counts, names, lengths, dates, descs] = columns;
    const node = { list: head[0], page: head[1], main: head[2], akas: head[3] === '' ? [] : head[3].split(' '),
                   name: head[4], phone: head[5], sections: sections, items: [] };
    for (let m = 0; m < magicNames.length; m++) {
      node.items.push({ magic: true, section: -1, name: magicNames[m], desc: magicDescs[m] });
    }
    let f = 0;
    for (let s = 0; s < sections.length; s++) {
      for (const end = f + parseInt(counts[s], 10); f < end; f++) {
        node.items.push({ magic: false, section: s, name: names[f], length: lengths[f], date: dates[f],
                          desc: descs[f], upperName: upper(names[f]), upperDesc: upper(descs[f]) });
      }
    }
    return node;
  }

  // Every node's piece (and every trigram group) is a raw deflate stream of
  // its own: read as text, or as bytes.
  function inflate(piece, asBytes) {
    const packed = atob(piece);
    const bytes = new Uint8Array(packed.length);
    for (let i = 0; i < packed.length; i++) bytes[i] = packed.charCodeAt(i);
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
    const response = new Response(stream);
    return asBytes ? response.arrayBuffer().then((b) => new Uint8Array(b)) : response.text();
  }

  // Script files, each calling back with its data: a group of trigram
  // buckets or a node's piece. A file is fetched once; its promise stays.
  const loading = new Map();
  const callbacks = new Map();
  window.ZLX_GRAMS = (group, data) => { const cb = callbacks.get('g' + group); if (cb) cb(data); };
  window.ZLX_PIECE = (list, data) => { const cb = callbacks.get('p' + list); if (cb) cb(data); };
  function fetchScript(key, src, bytes) {
    if (loading.has(key)) return loading.get(key);
    const p = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      callbacks.set(key, (data) => { callbacks.delete(key); fetched += bytes; resolve(data); });
      script.onload = () => { script.remove(); if (callbacks.has(key)) reject(new Error(src)); };
      script.onerror = () => { script.remove(); callbacks.delete(key); loading.delete(key); reject(new Error(src)); };
      script.src = src;
      document.head.appendChild(script);
    });
    loading.set(key, p);
    return p;
  }

  function groupBits(group) {
    return fetchScript('g' + group, manifest.gramFiles[group], manifest.grams[group]).then((data) => inflate(data, true));
  }

  function nodeAt(n) {
    const [list, src, bytes] = manifest.nodes[n];
    return fetchScript('p' + list, src, bytes).then(inflate).then((text) => {
      if (!nodes[n]) nodes[n] = parseNode(text);
      return nodes[n];
    });
  }

  // The bucket of a trigram of bytes, as the site's writer computes it.
  function bucket(a, b, c) {
    return Math.imul(a | (b << 8) | (c << 16), 0x9E3779B1) >>> 16;
  }

  // The nodes that can hold the term: those with the buckets of all its
  // trigrams (of its UTF-8 bytes); a term of fewer than three bytes, all.
  async function candidates(term) {
    const all = manifest.nodes.map((e, n) => n);
    const bytes = new TextEncoder().encode(term);
    const buckets = new Set();
    for (let i = 0; i + 2 < bytes.length; i++) buckets.add(bucket(bytes[i], bytes[i + 1], bytes[i + 2]));
    if (buckets.size === 0) return all;
    const per = manifest.gramBits / manifest.gramGroups;
    const stride = per / 8;
    const wanted = [...buckets];
    const groups = await Promise.all(wanted.map((b) => groupBits(Math.floor(b / per))));
    return all.filter((n) => wanted.every((b, k) => {
      const within = b % per;
      return (groups[k][n * stride + (within >> 3)] >> (within & 7)) & 1;
    }));
  }

  // A list's value as the netmail replies show it: a control byte as "?", a
  // tab as a blank. The values are tested as the list holds them, as the
  // netmail search tests them, and only shown so.
  function shown(text) {
    return text.replace(/[\x00-\x1f]/g, (c) => (c === '\t' ? ' ' : '?'));
  }

  function element(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Draws found[from..to) below what is drawn, opening a node or a section
  // block wherever the hit before was in another one.
  function draw(state, to) {
    for (; state.drawn < to; state.drawn++) {
      const [n, i] = state.found[state.drawn];
      const node = nodes[n];
      const item = node.items[i];
      if (state.node !== n) {
        state.node = n;
        state.section = null;
        state.block = results.appendChild(element('section', 'hit-node'));
        const h = state.block.appendChild(element('h2', 'node-heading'));
        const a = h.appendChild(element('a', '', shown(node.name)));
        a.href = node.page;
        h.appendChild(document.createTextNode(', ' + addressFor(node, state.zone) + ', ' + shown(node.phone)));
      }
      if (state.section !== item.section) {
        state.section = item.section;
        const title = item.magic ? '"Magic" filenames' : shown(node.sections[item.section]);
        state.block.appendChild(element('h3', 'section-heading', title));
        const table = state.block.appendChild(element('div', 'wide')).appendChild(element('table', 'hits'));
        const heads = table.appendChild(element('thead')).appendChild(element('tr'));
        const columns = item.magic ? [['name', 'Name'], ['desc', 'Description']]
                                   : [['name', 'Name'], ['date', 'Date'], ['length', 'Length'], ['desc', 'Description']];
        for (const [cls, h] of columns) {
          const th = heads.appendChild(element('th', cls, h));
          if (item.magic && cls === 'desc') th.colSpan = 3;
        }
        state.rows = table.appendChild(element('tbody'));
      }
      const tr = state.rows.appendChild(element('tr', item.magic ? 'hit magic' : 'hit'));
      tr.appendChild(element('td', 'name', shown(item.name)));
      if (!item.magic) {
        tr.appendChild(element('td', 'date', shown(listDate(item.date))));
        tr.appendChild(element('td', 'num length', shown(item.length)));
      }
      const desc = tr.appendChild(element('td', 'desc', shown(item.desc)));
      if (item.magic) desc.colSpan = 3;
    }
  }

  function report(state, done) {
    const count = state.found.length;
    if (done && count === 0) {
      status.textContent = 'No matches found.';
    } else {
      status.textContent = count + (count === 1 ? ' hit' : ' hits') + (done ? '' : ' so far') +
          (state.drawn < count ? ', the first ' + state.drawn + ' shown' : '') + '.';
    }
    const more = document.getElementById('more');
    if (more) more.remove();
    if (done && state.drawn < count) {
      const button = results.appendChild(element('button', 'more', 'Show more'));
      button.id = 'more';
      button.type = 'button';
      button.onclick = () => { draw(state, Math.min(count, state.drawn + PAGE)); report(state, true); };
    }
  }

  function search(kind, typed, zone, typedAt) {
    const gen = ++generation;
    const term = termOf(typed);
    const state = { found: [], drawn: 0, node: null, section: null, block: null, rows: null, zone: zone };
    results.textContent = '';
    document.body.removeAttribute('data-searched');
    status.textContent = 'Searching...';
    const fetchedBefore = fetched;
    const finish = () => {
      document.body.dataset.searched = 'done';
      document.body.dataset.fetchedBytes = String(fetched - fetchedBefore);
      if (typedAt !== undefined) document.body.dataset.searchMs = String(performance.now() - typedAt);
      if (params.has('measure')) {
        const d = document.body.dataset;
        console.log('zanderlox-web measure index-ms=' + d.indexMs + ' first-results-ms=' +
                    (d.firstResultsMs || d.searchMs) + ' search-ms=' + d.searchMs + ' hits=' + state.found.length +
                    ' fetched-bytes=' + d.fetchedBytes + ' nodes=' + state.nodes);
      }
    };
    const failed = (e) => {
      console.error("zanderlox-web search: " + (e && e.message));
      if (gen !== generation) return;
      status.textContent = 'The search index could not be read; every file is listed on the node pages.';
    };
    candidates(term).then((list) => {
      if (gen !== generation) return;
      state.nodes = list.length;
      // The pieces are fetched a few ahead of the one searched, in list order.
      const promises = [];
      let k = 0;
      const ahead = () => {
        for (let j = k; j < Math.min(list.length, k + FETCHES); j++) if (!promises[j]) promises[j] = nodeAt(list[j]);
      };
      const step = () => {
        if (gen !== generation) return;
        if (k >= list.length) {
          report(state, true);
          finish();
          return;
        }
        ahead();
        promises[k].then(() => {
          if (gen !== generation) return;
          const until = performance.now() + SLICE_MS;
          for (; k < list.length && nodes[list[k]] && performance.now() < until; k++) {
            const items = nodes[list[k]].items;
            for (let i = 0; i < items.length; i++) if (hits(kind, term, items[i])) state.found.push([list[k], i]);
          }
          const firstDraw = state.drawn === 0 && state.found.length > 0;
          if (state.drawn < PAGE) draw(state, Math.min(state.found.length, PAGE));
          if (firstDraw && typedAt !== undefined) document.body.dataset.firstResultsMs = String(performance.now() - typedAt);
          if (k < list.length) report(state, false);
          setTimeout(step, 0);
        }, failed);
      };
      step();
    }, failed);
  }

  function current() {
    const zone = parseInt(zoneBox.value, 10);
    return { kind: kindBox.value, term: termBox.value, zone: isNaN(zone) ? 0 : zone };
  }

  function remember(q) {
    const url = new URL(location.href);
    url.searchParams.set('kind', q.kind);
    url.searchParams.set('term', q.term);
    url.searchParams.set('zone', String(q.zone));
    try { history.replaceState(null, '', url); } catch (e) { /* some browsers refuse it for files */ }
  }

  let typing = null;
  function onTyping(typedAt) {
    clearTimeout(typing);
    typing = setTimeout(() => {
      const q = current();
      if (q.term.trim() === '') { generation++; results.textContent = ''; status.textContent = ''; return; }
      remember(q);
      search(q.kind, q.term, q.zone, typedAt);
    }, TYPING_MS);
  }

  function start() {
    for (const [box, name] of [[kindBox, 'kind'], [termBox, 'term'], [zoneBox, 'zone']]) {
      const v = params.get(name);
      if (v === null) continue;
      if (box.tagName === 'SELECT' && ![...box.options].some((o) => o.value === v)) {
        box.appendChild(element('option', '', v)).value = v;
      }
      box.value = v;
    }
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      const q = current();
      remember(q);
      search(q.kind, q.term, q.zone, performance.now());
    });
    termBox.addEventListener('input', () => onTyping(performance.now()));
    kindBox.addEventListener('change', () => onTyping(performance.now()));
    zoneBox.addEventListener('change', () => onTyping(performance.now()));
    if (params.has('measure')) {
      // Benchmarks: type the term from the address as a user would.
      const typed = params.get('measure');
      termBox.value = typed;
      termBox.dispatchEvent(new Event('input'));
    } else if (params.has('term')) {
      const q = current();
      search(q.kind, q.term, q.zone);
    }
  }

  if (!manifest || !manifest.nodes || typeof DecompressionStream === 'undefined') {
    status.textContent = 'This browser cannot read the search index; every file is listed on the node pages.';
    return;
  }
  // The page opens with the list of nodes only: each search fetches what it needs.
  const loadStart = performance.now();
  nodes = new Array(manifest.nodes.length).fill(null);
  document.body.dataset.indexMs = String(performance.now() - loadStart);
  start();
})();

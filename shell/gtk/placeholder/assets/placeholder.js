// Stand-in page: says what it is and shows that the window's bridge is in place.
const root = document.getElementById('root');

function line(className, text) {
  const element = document.createElement('div');
  element.className = className;
  element.textContent = text;
  return element;
}

const title = line('title', '');
const mark = document.createElement('b');
mark.textContent = '昆沃';
title.append(mark, ' Quenvo · 疾风选片');

const bridge = typeof window.__quenvo === 'object' ? '桥接就绪' : '桥接缺失';
root.append(
  title,
  line('line', '界面尚未构建：这是窗口的占位页面'),
  line('line', `${bridge} · interface page not built yet`),
);
document.documentElement.dataset.placeholder = 'ready';

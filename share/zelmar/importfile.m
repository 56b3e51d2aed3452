function data = importfile(fileName)
%IMPORTFILE Read a Zelmar statistics log into a struct of column vectors.
%   DATA = IMPORTFILE(FILENAME) reads the log the core writes in its
%   working directory (LogStatistics.txt by default). The first line of the
%   log is '%' followed by the column names; every other line is one
%   processed image. DATA has one column vector per column, named after the
%   column with every run of characters other than letters and digits
%   turned into '_' (so 'Timing/Total/ms' becomes DATA.Timing_Total_ms),
%   and DATA.columns holds the original names.
%
%   Runs in GNU Octave and MATLAB.
  if nargin < 1
    fileName = 'LogStatistics.txt';
  end
  fid = fopen(fileName, 'r');
  if fid < 0
    error('importfile:open', 'Cannot open the statistics log "%s".', fileName);
  end
  header = fgetl(fid);
  rows = {};
  line = fgetl(fid);
  while ischar(line)
    if ~isempty(strtrim(line))
      rows{end + 1} = line; %#ok<AGROW>
    end
    line = fgetl(fid);
  end
  fclose(fid);
  if ~ischar(header) || isempty(header) || header(1) ~= '%'
    error('importfile:format', '"%s" is not a statistics log: its first line must list the columns.', fileName);
  end
  names = strsplit(strtrim(header(2:end)), ' ');
  values = zeros(numel(rows), numel(names));
  for r = 1:numel(rows)
    numbers = sscanf(rows{r}, '%f')';
    if numel(numbers) ~= numel(names)
      error('importfile:format', 'Line %d of "%s" has %d values for %d columns.', r + 1, fileName, ...
            numel(numbers), numel(names));
    end
    values(r, :) = numbers;
  end
  data = struct();
  for c = 1:numel(names)
    data.(columnField(names{c})) = values(:, c);
  end
  data.columns = names;
end

function field = columnField(name)
  field = regexprep(name, '[^A-Za-z0-9]+', '_');
  field = regexprep(field, '^_+|_+$', '');
  if isempty(field) || ~isletter(field(1))
    field = ['x' field];
  end
end
